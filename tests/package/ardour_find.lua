-- Asks Ardour, in a throw-away session, whether it found vokra in its own plug-in folders:
-- "FOUND VST3 <module path>" and "FOUND LV2" (Ardour keeps no path for LV2 plug-ins). The VST3
-- bundle must have been scanned (ardour-vst3-scanner) first, as Ardour's window does by itself.
AudioEngine:set_backend("None (Dummy)", "", "")
assert(create_session(os.getenv("VOKRA_SESSION_DIR"), "vokra_find", 48000), "session not created")
local vst3 = ARDOUR.LuaAPI.new_plugin_info("vokra", ARDOUR.PluginType.VST3)
if not vst3:isnil() then
    print("FOUND VST3 " .. vst3.path)
end
if not ARDOUR.LuaAPI.new_plugin_info(os.getenv("VOKRA_LV2_URI"), ARDOUR.PluginType.LV2):isnil() then
    print("FOUND LV2")
end
close_session()
