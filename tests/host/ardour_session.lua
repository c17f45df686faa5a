-- Drives Ardour headless: a 48 kHz session with one MIDI track holding vokra, a note at the
-- start, a one-second render, a changed parameter that must survive a save and reload.
-- Everything it learns is printed as "KEY value" lines for the calling script to check.
local dir = os.getenv("VOKRA_SESSION_DIR")
local exportDir = os.getenv("VOKRA_EXPORT_DIR")
local name = "vokra_host"
local rate = 48000
local changedParameter = 0      -- "Slot 1 Vol", a 0..1 range: plain and normalised agree
local changedValue = 0.31

AudioEngine:set_backend("None (Dummy)", "", "")
assert(create_session(dir, name, rate), "session not created")

local info = ARDOUR.LuaAPI.new_plugin_info("vokra", ARDOUR.PluginType.VST3)
assert(not info:isnil(), "vokra not found by the host")
local track = Session:new_midi_track(
    ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
    true, info, nil, nil, 1, "Vokra", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true, false):front()

local proc = track:nth_plugin(0)
local plugin = proc:to_insert():plugin(0)
for j = 0, plugin:parameter_count() - 1 do
    print("PARAM " .. plugin:parameter_label(j))
end

ARDOUR.LuaAPI.set_processor_param(proc, changedParameter, changedValue)

-- Ardour's Lua cannot create a MIDI source directly: bounce the empty track, then add notes.
local region = track:bounce_range(0, rate, ARDOUR.InterThreadInfo(), ARDOUR.LuaAPI.nil_proc(), false, "notes")
track:playlist():add_region(region, Temporal.timepos_t(0), 1, false, 0, 0)
local model = region:to_midiregion():midi_source(0):model()
local cmd = model:new_note_diff_command("add")
cmd:add(ARDOUR.LuaAPI.new_noteptr(0, Temporal.Beats(0, 0), Temporal.Beats(1, 0), 60, 100))
model:apply_command(Session, cmd)

local export = Session:simple_export()
export:set_name("render")
export:set_folder(exportDir)
export:set_range(0, rate)
export:set_preset("75969a1c-3133-4694-864b-a1fa50e43348") -- the stock WAV preset
print("EXPORTED " .. tostring(export:run_export()))

Session:save_state("", false, false, false, false, false)
close_session()

load_session(dir, name)
local reloaded = Session:route_by_name("Vokra"):to_track():nth_plugin(0)
print(string.format("RELOADED %.4f", ARDOUR.LuaAPI.get_processor_param(reloaded, changedParameter, true)))
close_session()
