#!/usr/bin/env python3
"""Checks that every #include of our files (quoted, or in angle brackets that
the include path finds) in src/, tools/ and bench/ points down the
house's layers, and that no include circle exists but the one JUCE's pattern
makes (the processor creates its editor, the editor shows its processor).

    check-layers.py [ROOT]      check the repository at ROOT (default: here)
    check-layers.py --self-test show that the check catches what it should

A file may include files of its own layer and of any layer below it, and on
the bottom floor only what SIDEWAYS allows. Every C++ file must match a row
of LAYERS: a new file that matches none fails the check with its name, so
that its author places it. Tests are not checked: they may include anything. Their helpers are placed
only so that the gallery and the benchmarks may include them.
"""

import fnmatch
import os
import re
import sys
import tempfile

# Top first: (layer, floor, path patterns relative to the repository root).
LAYERS = [
    ("tools", 5, ["tools/*"]),
    ("bench", 5, ["bench/*"]),
    ("helpers", 5, ["tests/helpers/*"]),  # the simulated host the gallery and benchmarks share with the tests
    ("editor", 4, ["src/PluginEditor.*"]),
    ("ui", 3, ["src/ui/*"]),
    ("processor", 2, ["src/PluginProcessor.*", "src/HostTransport.*", "src/SavedCapture.*",
                      "src/StandaloneClock.*", "src/standalone/*", "src/Presets.*", "src/PresetStore.*"]),
    ("parameters", 1, ["src/ParameterTable.h", "src/Parameters.*", "src/EngineParameters.*",
                       "src/FactoryPresets.h", "src/PresetValues.*"]),
    ("dsp", 0, ["src/dsp/*"]),
    ("vosk", 0, ["src/vosk/*"]),
]

# Includes between different layers of one floor that are allowed.
SIDEWAYS = {
    ("tools", "helpers"),
    ("bench", "helpers"),
}

# The one upward include, and with the editor's include of its processor the
# one circle: the processor makes its editor. It is left out of the search for
# circles, which may close nowhere else.
UPWARD = {
    ("src/PluginProcessor.cpp", "src/PluginEditor.h"),
}

# Circles that are being taken apart: reported, but not yet a failure.
KNOWN_CIRCLES = []

FOLDERS = ["src", "tools", "bench"]
SOURCE = re.compile(r".*\.(h|hpp|cpp|h\.in)$")
# Quoted, or in angle brackets: the include path holds src/, so <Plugin.h> finds ours too.
INCLUDE = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)', re.M)
# Made by the build: found by their template, or outside our code.
GENERATED = {"vosk/BuildInfo.h": "src/vosk/BuildInfo.h.in", "VoskAssets.h": None}
# Where the build looks for includes besides the including file's folder.
INCLUDE_ROOTS = ["src", "tests"]


def layer_of(path):
    for name, floor, patterns in LAYERS:
        if any(fnmatch.fnmatch(path, p) for p in patterns):
            return name, floor
    return None


def unit_of(path):
    """A header and its implementation are one unit."""
    for ending in (".h.in", ".hpp", ".cpp", ".h"):
        if path.endswith(ending):
            return path[: -len(ending)]
    return path


def sources(root):
    found = []
    for folder in FOLDERS:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if SOURCE.match(name):
                    found.append(os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/"))
    return sorted(found)


def resolve(root, source, included, quoted=True):
    if included in GENERATED:
        return GENERATED[included], True
    here = os.path.dirname(source)
    for base in ([here] if quoted else []) + INCLUDE_ROOTS:
        candidate = os.path.normpath(os.path.join(base, included)).replace(os.sep, "/")
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate, True
    return None, False


def circles(edges):
    """Strongly connected groups of more than one unit (Tarjan)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for target in sorted(edges.get(node, ())):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            group = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.add(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(group)

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return groups


def check(root, notes=None):
    """Returns the problems found, one line each; notes gets what is only reported."""
    problems = []
    files = sources(root)
    edges = {}
    for source in files:
        placed = layer_of(source)
        if placed is None:
            problems.append(f"{source} is on no layer: add it to LAYERS in tests/layers/check-layers.py "
                            "(and to the README's map if it starts a new group)")
            continue
        with open(os.path.join(root, source), encoding="utf-8") as f:
            text = f.read()
        for quoted, angled in INCLUDE.findall(text):
            included = quoted or angled
            target, found = resolve(root, source, included, bool(quoted))
            if not found and angled:
                continue  # a system or framework header
            if not found:
                problems.append(f'{source} includes "{included}", which is none of our files')
                continue
            if target is None:
                continue
            if unit_of(target) != unit_of(source) and (source, target) not in UPWARD:
                edges.setdefault(unit_of(source), set()).add(unit_of(target))
            lower = layer_of(target)
            if lower is None:
                continue  # reported as unplaced on its own
            (name, floor), (target_name, target_floor) = placed, lower
            allowed = (name == target_name or target_floor < floor
                       or (floor == target_floor and (name, target_name) in SIDEWAYS)
                       or (source, target) in UPWARD)
            if not allowed:
                problems.append(f"{source} includes {target}: {name} may not include {target_name} "
                                "(includes point down the layers)")
    found = circles(edges)
    for group in found:
        text = "include circle between " + ", ".join(sorted(group))
        if group in KNOWN_CIRCLES:
            if notes is not None:
                notes.append(text + " (known, being taken apart)")
        else:
            problems.append(text)
    for group in KNOWN_CIRCLES:
        if notes is not None and not any(group <= circle for circle in found):
            notes.append("the circle between " + ", ".join(sorted(group)) + " is gone: remove it from KNOWN_CIRCLES")
    return problems


# Small houses the check must accept or refuse, with what it must say.
SELF_TESTS = [
    ("a clean house", {
        "src/dsp/Published.h": "",
        "src/dsp/Engine.h": '#include "Published.h"\n',
        "src/dsp/Engine.cpp": '#include "Engine.h"\n',
        "src/ParameterTable.h": '#include "dsp/Engine.h"\n',
        "src/PluginProcessor.h": '#include "ParameterTable.h"\n#include "vosk/BuildInfo.h"\n',
        "src/PluginProcessor.cpp": '#include "PluginProcessor.h"\n#include "PluginEditor.h"\n',
        "src/PluginEditor.h": '#include "ui/Panel.h"\n',
        "src/PluginEditor.cpp": '#include "PluginEditor.h"\n#include "PluginProcessor.h"\n',
        "src/ui/Panel.h": '#include "dsp/Published.h"\n#include "Parameters.h"\n',
        "src/Parameters.h": '#include "ParameterTable.h"\n',
        "src/vosk/BuildInfo.h.in": "",
        "tools/render/Render.cpp": '#include "PluginProcessor.h"\n',
    }, None),
    ("an upward include", {
        "src/ParameterTable.h": "",
        "src/dsp/Engine.h": '#include "../ParameterTable.h"\n',
    }, "src/dsp/Engine.h includes src/ParameterTable.h: dsp may not include parameters"),
    ("a sideways include on the bottom floor", {
        "src/vosk/Update.cpp": '#include "ui/Opener.h"\n#include "dsp/Timing.h"\n',
        "src/ui/Opener.h": "",
        "src/dsp/Timing.h": "",
    }, "src/vosk/Update.cpp includes src/dsp/Timing.h: vosk may not include dsp"),
    ("a file on no layer", {
        "src/Newcomer.cpp": "",
    }, "src/Newcomer.cpp is on no layer"),
    ("a circle inside a layer", {
        "src/ui/Panel.h": "", "src/ui/Panel.cpp": '#include "Layout.h"\n',
        "src/ui/Layout.h": "", "src/ui/Layout.cpp": '#include "Panel.h"\n',
    }, "include circle between src/ui/Layout, src/ui/Panel"),
    ("a circle inside the renderer", {
        "tools/render/Batch.h": "", "tools/render/Batch.cpp": '#include "Render.h"\n',
        "tools/render/Render.h": '#include "Batch.h"\n', "tools/render/Render.cpp": '#include "Render.h"\n',
    }, "include circle between tools/render/Batch, tools/render/Render"),
    ("an upward include beside the processor's", {
        "src/PluginProcessor.h": "", "src/PluginProcessor.cpp": '#include "PluginEditor.h"\n',
        "src/PluginEditor.h": "", "src/PluginEditor.cpp": '#include "PluginProcessor.h"\n',
        "src/HostTransport.cpp": '#include "PluginEditor.h"\n',
    }, "src/HostTransport.cpp includes src/PluginEditor.h: processor may not include editor"),
    ("an upward include in angle brackets, which the include path also finds", {
        "src/PluginEditor.h": "", "src/dsp/Gate.h": '#include <PluginEditor.h>\n#include <vector>\n',
    }, "src/dsp/Gate.h includes src/PluginEditor.h: dsp may not include editor"),
    ("an include of no file of ours", {
        "src/ui/Panel.cpp": '#include "Missing.h"\n',
    }, 'src/ui/Panel.cpp includes "Missing.h", which is none of our files'),
]


def self_test():
    failures = 0
    for title, files, expected in SELF_TESTS:
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
            problems = check(root)
        if expected is None and problems:
            print(f"FAIL {title}: refused: {problems}")
            failures += 1
        elif expected is not None and not any(expected in p for p in problems):
            print(f"FAIL {title}: expected '{expected}', got {problems}")
            failures += 1
        else:
            print(f"ok   {title}")
    return 1 if failures else 0


def main(arguments):
    if arguments[:1] == ["--self-test"]:
        return self_test()
    root = arguments[0] if arguments else "."
    notes = []
    problems = check(root, notes)
    for note in notes:
        print("note:", note)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} problem(s) with the layers; the map is in the README's layout section")
        return 1
    print(f"{len(sources(root))} files, every include points down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
