-- Loads the LV2 build into a headless Ardour session, applies the factory
-- preset "Frozen Glass" from Ardour's own preset list, rolls, and saves the
-- session, so the plug-in writes the state it then runs with.
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (48000)
assert (AudioEngine:start () == 0, "engine did not start")
local s = create_session (os.getenv ("SOLVAR_SESSION"), "solvar", 48000)
local tracks = s:new_audio_track (2, 2, nil, 1, "stretch", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local proc = ARDOUR.LuaAPI.new_plugin (s, os.getenv ("SOLVAR_LV2_URI"), ARDOUR.PluginType.LV2, "")
assert (not proc:isnil (), "plug-in not found")
tracks:front ():add_processor_by_index (proc, 0, nil, true)
local plugin = proc:to_insert ():plugin (0)
local preset = plugin:preset_by_label ("Frozen Glass")
assert (preset, "no preset named Frozen Glass")
print ("applied " .. tostring (plugin:load_preset (preset)))
-- The plug-in sets the values on its own message thread, within a timer period.
s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (1500000)
s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (300000)
s:save_state ("")
close_session ()
print ("done")
