-- Drives Ardour headless in one process. Everything it learns is printed as "KEY value" lines for
-- the calling script to check. VOKRA_PLUGIN names the plug-in (a VST3 class name, or an LV2 URI
-- when VOKRA_PLUGIN_TYPE is LV2); VOKRA_PHASES lists the parts to run, in order:
--   create: a 48 kHz session with one MIDI track holding vokra and two notes, the parameters as the
--           host shows them, a render, and for the VST3 a changed parameter that must survive a
--           save and reload;
--   inject: runs the command in VOKRA_INJECT, which replaces the plug-in state in the closed session;
--   play:   the session again, rendered, saved, reloaded and rendered once more.
-- Renders are bounces of the track through the plug-in: float files, one per channel, without
-- the dither of an export.
local dir = os.getenv("VOKRA_SESSION_DIR")
local pluginName = os.getenv("VOKRA_PLUGIN")
local isLv2 = os.getenv("VOKRA_PLUGIN_TYPE") == "LV2"
local name = "vokra_host"
local rate = 48000
local renderLength = 2 * rate
local changedParameter = 0      -- "Slot 1 Vol", a 0..1 range: plain and normalised agree
local changedValue = 0.31

local function vokraTrack()
    return Session:route_by_name("Vokra"):to_track()
end

local function render(label)
    local track = vokraTrack()
    local region = track:bounce_range(0, renderLength, ARDOUR.InterThreadInfo(), track:nth_plugin(0), true, label)
    assert(not region:isnil(), "bounce failed")
    local audio = region:to_audioregion()
    for c = 0, 1 do
        print("RENDERED " .. label .. c .. " " .. audio:source(c):to_filesource():path())
    end
end

-- The plug-in loads its samples in the background after a restore.
local function waitForSamples()
    os.execute("sleep 1")
end

local function save()
    Session:save_state("", false, false, false, false, false)
end

-- VST3 parameters are the plug-in's ports. LV2 parameters are properties instead, which Ardour
-- keeps as automation controls only: "PROPERTY id|label|lower|upper|default|kind".
local function printParameters(proc)
    local plugin = proc:to_insert():plugin(0)
    for j = 0, plugin:parameter_count() - 1 do
        print("PARAM " .. plugin:parameter_label(j))
    end

    -- Lua knows no name for the property kind; it follows the port kind.
    local propertyAutomation = ARDOUR.AutomationType.PluginAutomation + 1
    local automatable = proc:to_insert():to_automatable()
    for p in automatable:all_automatable_params():iter() do
        if p:type() == propertyAutomation then
            local control = automatable:automation_control(p, false)
            local d = control:desc()
            local kind = d.toggled and "switch" or d.integer_step and "integer" or "continuous"
            local id = control:name():gsub("^property%-.*:", "")
            print(string.format("PROPERTY %s|%s|%g|%g|%g|%s", id, d.label, d.lower, d.upper, d.normal, kind))
        end
    end
end

-- Ardour's Lua cannot create a MIDI source directly: bounce the empty track, then add notes.
-- At the session's 120 bpm the notes fall on 0 s and 1 s.
local function addNotes(track)
    local region = track:bounce_range(0, renderLength, ARDOUR.InterThreadInfo(), ARDOUR.LuaAPI.nil_proc(), false, "notes")
    track:playlist():add_region(region, Temporal.timepos_t(0), 1, false, 0, 0)
    local model = region:to_midiregion():midi_source(0):model()
    local cmd = model:new_note_diff_command("add")
    cmd:add(ARDOUR.LuaAPI.new_noteptr(0, Temporal.Beats(0, 0), Temporal.Beats(1, 0), 60, 100))
    cmd:add(ARDOUR.LuaAPI.new_noteptr(0, Temporal.Beats(2, 0), Temporal.Beats(1, 0), 60, 100))
    model:apply_command(Session, cmd)
end

local phases = {}

function phases.create()
    assert(create_session(dir, name, rate), "session not created")
    local info = ARDOUR.LuaAPI.new_plugin_info(pluginName, isLv2 and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3)
    assert(not info:isnil(), "vokra not found by the host")
    local track = Session:new_midi_track(
        ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
        true, info, nil, nil, 1, "Vokra", ARDOUR.PresentationInfo.max_order,
        ARDOUR.TrackMode.Normal, true, false):front()

    local proc = track:nth_plugin(0)
    printParameters(proc)
    -- Ardour's LV2 property controls do not read values back from the plug-in, so there is
    -- nothing to compare after a reload.
    if not isLv2 then
        ARDOUR.LuaAPI.set_processor_param(proc, changedParameter, changedValue)
    end

    addNotes(track)
    render("silent")
    save()
    close_session()

    if not isLv2 then
        load_session(dir, name)
        print(string.format("RELOADED %.4f", ARDOUR.LuaAPI.get_processor_param(vokraTrack():nth_plugin(0), changedParameter, true)))
        close_session()
    end
end

function phases.inject()
    assert(os.execute(os.getenv("VOKRA_INJECT")), "the plug-in state was not replaced")
end

function phases.play()
    load_session(dir, name)
    waitForSamples()
    render("played")
    save()
    close_session()

    load_session(dir, name)
    waitForSamples()
    render("replayed")
    close_session()
end

AudioEngine:set_backend("None (Dummy)", "", "")
for phase in os.getenv("VOKRA_PHASES"):gmatch("%S+") do
    phases[phase]()
end
