// Plays the built LV2 bundle the way a host's audio thread does, with nothing of ours in between:
// a restored state, notes, and parameter changes in each value type a host may send (float,
// integer, boolean). Every run() call is counted for heap allocations and frees: the framework's
// wrapper and the plug-in behind it must make none. The changes must arrive as well: with all
// four slots muted, a note is silent.
// Usage: vokra_lv2_runner <plug-in binary> <bundle folder> <plug-in URI> <state text file>, the
// state in the text form the wrapper stores.
#include "engine/AllocationCounter.h"

#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr float kSampleRate = 48000.0f;
constexpr int32_t kBlockSize = 256;
constexpr uint32_t kEventCapacity = 16384;
constexpr float kSilence = 1.0e-3f; // the host tests' onset threshold, -60 dB
constexpr int kBlocksPerHit = 100;  // 0.53 s: longer than a fixture hit

// The port order the bundle's description gives.
enum Port : uint32_t
{
    // Values 0 to 6 are the port indices passed to connect_port.
    audioLeft,
    audioRight,
    eventsIn,
    eventsOut,
    latency,
    freeWheeling,
    enabled
};

// Hosts map URIs on their own threads, never the audio thread's.
class UridMap
{
public:
    // Each URI gets its position plus one, so the first URI is 1 and 0 is never handed out.
    // Mapping the same URI again returns the same number after a linear search.
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = std::find (uris.begin(), uris.end(), uri);
        if (found != uris.end())
            return static_cast<LV2_URID> (found - uris.begin() + 1);
        uris.emplace_back (uri);
        return static_cast<LV2_URID> (uris.size());
    }

    // The handle is this object's address, so the struct works only while this UridMap stays in
    // place; Runner keeps it as a member and is never copied.
    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle self, const char* uri)
                           { return static_cast<UridMap*> (self)->map (uri); } };

private:
    std::mutex mutex;
    std::vector<std::string> uris;
};

struct Change
{
    // Appended to the plug-in URI after a colon to form the property URID.
    const char* parameter;
    char type; // 'f', 'i' or 'b'
    float value;
};

class Runner
{
public:
    // The options point at blockSizeOption and sampleRateOption, which are members, so they
    // outlive the instance. The list ends with an all-zero option. If instantiate fails the
    // constructor returns early and isValid is false.
    Runner (const LV2_Descriptor& d, const std::string& bundle, const std::string& u)
        : descriptor (d), uri (u)
    {
        lv2_atom_forge_init (&forge, &urids.feature);
        blockSizeOption = kBlockSize;
        sampleRateOption = kSampleRate;
        const auto option =
            [this] (const char* key, uint32_t size, const char* type, const void* value) {
                return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0,    map (key), size,
                                            map (type),           value };
            };
        // Both the maximum and the nominal block length are kBlockSize, and boundedBlockLength
        // says run never gets more frames than that.
        options = { option (LV2_BUF_SIZE__maxBlockLength, sizeof (int32_t), LV2_ATOM__Int,
                            &blockSizeOption),
                    option (LV2_BUF_SIZE__nominalBlockLength, sizeof (int32_t), LV2_ATOM__Int,
                            &blockSizeOption),
                    option (LV2_PARAMETERS__sampleRate, sizeof (float), LV2_ATOM__Float,
                            &sampleRateOption),
                    LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
        instance = descriptor.instantiate (&descriptor, kSampleRate, bundle.c_str(), features);
        if (instance == nullptr)
            return;

        // Every port is connected before activate, and the buffers are members, so their addresses
        // hold for the whole life of the instance.
        descriptor.connect_port (instance, audioLeft, left.data());
        descriptor.connect_port (instance, audioRight, right.data());
        descriptor.connect_port (instance, eventsIn, input.data());
        descriptor.connect_port (instance, eventsOut, output.data());
        descriptor.connect_port (instance, latency, &latencyValue);
        descriptor.connect_port (instance, freeWheeling, &freeWheelingValue);
        descriptor.connect_port (instance, enabled, &enabledValue);
        descriptor.activate (instance);
    }

    ~Runner()
    {
        if (instance == nullptr)
            return;
        // Deactivate comes before cleanup, and both are skipped when instantiate failed.
        descriptor.deactivate (instance);
        descriptor.cleanup (instance);
    }

    bool isValid() const { return instance != nullptr; }

    // Offers a single stored value, the text under the key made from the plug-in URI plus
    // ":StateString". Any other key gets null. The size includes the terminating null, and Stored
    // refers to text that lives for the whole call.
    bool restore (const std::string& text)
    {
        const auto* state = static_cast<const LV2_State_Interface*> (
            descriptor.extension_data (LV2_STATE__interface));
        if (state == nullptr)
            return false;
        struct Stored
        {
            LV2_URID key, type;
            const std::string& text;
        } stored { map ((uri + ":StateString").c_str()), map (LV2_ATOM__String), text };
        const auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* size,
                                  uint32_t* type, uint32_t* flags) -> const void*
        {
            const auto& s = *static_cast<const Stored*> (handle);
            if (key != s.key)
                return nullptr;
            *size = s.text.size() + 1;
            *type = s.type;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return s.text.c_str();
        };
        const LV2_Feature* none[] { nullptr };
        return state->restore (instance, retrieve, &stored, 0, none) == LV2_STATE_SUCCESS;
    }

    // Runs blocks with a note at the start of the first and the changes before it, and returns
    // the peak of what the plug-in played.
    float play (int blocks, bool withNote, const std::vector<Change>& changes = {})
    {
        float peak = 0.0f;
        for (int block = 0; block < blocks; ++block)
        {
            // Changes and the note go only into block 0; later blocks get an empty sequence, so
            // the note plays out freely.
            writeInput (block == 0 && withNote, block == 0 ? changes : std::vector<Change>());
            prepareOutput();
            {
                // The counter covers only run(), so allocations in writeInput, such as map()
                // storing a URI it has not seen, are not charged to the plug-in.
                vokra_test::ScopedAllocationCounter counter;
                descriptor.run (instance, kBlockSize);
                allocations += counter.allocations();
                frees += counter.frees();
            }
            ++runs;
            for (size_t i = 0; i < left.size(); ++i)
                peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
        }
        return peak;
    }

    // The counters add up over every play call, including the attempts in waitForSamples, so the
    // final check covers all blocks run.
    int runs = 0, allocations = 0, frees = 0;

private:
    LV2_URID map (const char* u) { return urids.map (u); }

    void writeInput (bool note, const std::vector<Change>& changes)
    {
        // The forge is pointed at the start of the input buffer for each block, so each block's
        // sequence replaces the last one instead of adding to it.
        lv2_atom_forge_set_buffer (&forge, input.data(), input.size());
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        // Changes are written before the note, and all at frame 0, so the note is played with the
        // new values.
        for (const auto& change : changes)
            writeChange (change);
        if (note)
        {
            // Note-on on MIDI channel 1, note 60, velocity 100.
            const uint8_t noteOn[] { 0x90, 60, 100 };
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_atom (&forge, sizeof (noteOn), map (LV2_MIDI__MidiEvent));
            lv2_atom_forge_write (&forge, noteOn, sizeof (noteOn));
        }
        lv2_atom_forge_pop (&forge, &sequence);
    }

    void writeChange (const Change& change)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        // A patch:Set object whose property is the parameter's URID and whose value is typed by
        // change.type; an 'i' value is truncated to an integer.
        lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, map ((uri + ":" + change.parameter).c_str()));
        lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
        if (change.type == 'b')
            lv2_atom_forge_bool (&forge, change.value != 0.0f);
        else if (change.type == 'i')
            lv2_atom_forge_int (&forge, static_cast<int32_t> (change.value));
        else
            lv2_atom_forge_float (&forge, change.value);
        lv2_atom_forge_pop (&forge, &object);
    }

    void prepareOutput()
    {
        // The output sequence's size is reset to the free space before each run, because the
        // plug-in writes its own events and size over it.
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
        sequence->atom.size = kEventCapacity - sizeof (LV2_Atom);
        sequence->atom.type = map (LV2_ATOM__Chunk);
    }

    // Kept as a reference, so the descriptor and the library it lives in must outlive the Runner.
    const LV2_Descriptor& descriptor;
    const std::string uri;
    UridMap urids;
    LV2_Atom_Forge forge {};
    int32_t blockSizeOption = 0;
    float sampleRateOption = 0.0f;
    std::array<LV2_Options_Option, 4> options {};
    LV2_Handle instance = nullptr;

    std::array<float, kBlockSize> left {}, right {};
    // LV2 atoms are 64-bit aligned, so both event buffers start on an 8-byte boundary.
    alignas (8) std::array<uint8_t, kEventCapacity> input {}, output {};
    // enabled is 1 so the plug-in processes normally, and freeWheeling is 0 as in real-time play.
    float latencyValue = 0.0f, freeWheelingValue = 0.0f, enabledValue = 1.0f;
};

std::string readText (const char* path)
{
    std::ifstream file (path);
    std::stringstream text;
    text << file.rdbuf();
    auto result = text.str();
    // Trailing whitespace such as the newline from lv2-encode is removed. A missing or all-blank
    // file gives an empty string, because npos plus one is 0 and erase(0) clears everything.
    result.erase (result.find_last_not_of (" \n\r\t") + 1);
    return result;
}

// The plug-in loads its samples in the background after a restore: play until a note sounds.
bool waitForSamples (Runner& runner)
{
    // Up to 100 attempts, each 100 blocks followed by a 100 ms sleep, so a state whose samples
    // never load fails after at least ten seconds of waiting.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        if (runner.play (kBlocksPerHit, true) > kSilence)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: vokra_lv2_runner <plug-in binary> <bundle folder> <plug-in URI> "
                     "<state text file>\n";
        return 2;
    }
    // Without counting, a pass would prove nothing, so the run stops with code 2 as it does for
    // bad arguments.
    if (! vokra_test::ScopedAllocationCounter::isAvailable())
    {
        std::cerr << "allocations are not counted in sanitizer builds\n";
        return 2;
    }

    // RTLD_NOW resolves every symbol at load, so a missing one fails here and not in the middle of
    // a run.
    void* library = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    const auto entry =
        library != nullptr
            ? reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"))
            : nullptr;
    // Only descriptor 0 is looked at, and its URI must equal the one given.
    const LV2_Descriptor* descriptor = entry != nullptr ? entry (0) : nullptr;
    if (descriptor == nullptr || std::strcmp (descriptor->URI, argv[3]) != 0)
    {
        std::cerr << "no plug-in " << argv[3] << " in " << argv[1] << "\n";
        return 1;
    }

    bool passed = false;
    {
        // The bundle path gets a trailing slash, as LV2 bundle paths carry one.
        Runner runner (*descriptor, std::string (argv[2]) + "/", argv[3]);
        if (! runner.isValid() || ! runner.restore (readText (argv[4])) ||
            ! waitForSamples (runner))
        {
            std::cerr << "the plug-in did not start, restore its state or play it\n";
            return 1;
        }

        // One float, two integers and one boolean, so each value type a host may send passes
        // through run() while allocations are counted.
        const float changed = runner.play (kBlocksPerHit, true,
                                           { { "slot0_sat", 'f', 0.5f },
                                             { "xover_slope", 'i', 2.0f },
                                             { "voices", 'i', 8.0f },
                                             { "bits_enable", 'b', 1.0f } });
        // All four mutes arrive in one block; a silent note then shows that changes sent this way
        // reach the plug-in.
        const float muted = runner.play (kBlocksPerHit, true,
                                         { { "slot0_mute", 'b', 1.0f },
                                           { "slot1_mute", 'b', 1.0f },
                                           { "slot2_mute", 'b', 1.0f },
                                           { "slot3_mute", 'b', 1.0f } });
        std::cout << "runs=" << runner.runs << " allocations=" << runner.allocations
                  << " frees=" << runner.frees << " peak after changes=" << changed
                  << " peak with every slot muted=" << muted << "\n";
        // A pass needs no allocation or free in any run, an audible but unclipped peak after the
        // changes (above 0.1 and at most 1.0), and silence with every slot muted. The Runner is
        // destroyed at the end of this block, before main returns.
        passed = runner.allocations == 0 && runner.frees == 0 && changed > 0.1f &&
                 changed <= 1.0f && muted < kSilence;
    }
    // The library stays loaded: the framework's message thread may still be winding down.
    return passed ? 0 : 1;
}
