-- Reopens the session, rolls for two seconds, stops and saves a second snapshot,
-- so the plug-in writes the state it is running with.
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (48000)
assert (AudioEngine:start () == 0, "engine did not start")
local s = load_session (os.getenv ("SOLVAR_SESSION"), "solvar")
assert (s, "no session")
s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (2000000)
s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (300000)
s:save_state ("second")
close_session ()
print ("reopened")
