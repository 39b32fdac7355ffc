"""Reads and edits the plug-in state an LV2 host saved for the plug-in (the
StateString of a state.ttl): the framework's base64 of the binary state.

  state_string.py show STATE.ttl            prints the state's XML
  state_string.py set STATE.ttl id=value..  rewrites parameter values
"""
import sys, re
T = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
def decode(s):
    size, data = s.split('.', 1)
    size = int(size); out = bytearray(size)
    pos = 0
    for ch in data:
        v = T.index(ch)
        for b in range(6):
            if pos >= size * 8: break
            if v & (1 << b): out[pos >> 3] |= 1 << (pos & 7)
            pos += 1
    return bytes(out)
def encode(b):
    size = len(b); n = ((size << 3) + 5) // 6
    bits = int.from_bytes(b, 'little')
    return str(size) + '.' + ''.join(T[(bits >> (6 * i)) & 63] for i in range(n))
if __name__ == '__main__':
    mode, path = sys.argv[1], sys.argv[2]
    ttl = open(path).read()
    m = re.search(r'StateString> "([^"]+)"', ttl)
    blob = decode(m.group(1))
    if mode == 'show':
        print(blob[8:].decode('utf-8', 'replace'))
    else:
        xml = blob[8:].rstrip(b'\0').decode()
        for kv in sys.argv[3:]:
            k, v = kv.split('=')
            xml = re.sub(r'(<PARAM id="%s" value=")[^"]*"' % k, r'\g<1>%s"' % v, xml)
        data = xml.encode() + b'\0'
        newblob = (0x21324356).to_bytes(4, 'little') + len(data).to_bytes(4, 'little') + data
        ttl = ttl.replace(m.group(1), encode(newblob))
        open(path, 'w').write(ttl)
