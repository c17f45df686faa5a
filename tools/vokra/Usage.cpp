/*
 * Holds the help texts as constant raw string literals: kUsage for the whole tool, which covers
 * render and lists every option, and kPresetsUsage, kPackUsage and kInfoUsage for single commands.
 * Each text starts with its own usage line and ends with a newline, because the closing delimiter
 * sits on a line of its own. Nothing in the file parses or checks an option. The limits, defaults
 * and keys printed here are prose only, so a change to them elsewhere has to be copied into these
 * texts by hand.
 */
#include "vokra/Commands.h"

// What --help prints; the manual page is made from the same text.
namespace cv::vokra::cli
{

// The raw literal starts right after the opening parenthesis, so the first character printed is
// the u of usage, with no blank line before it. Quotes such as "Cymbal / Ride" need no escaping.
// Any added text must never contain a closing parenthesis followed by a double quote, because that
// ends the literal early. In the options list the descriptions start at one column and
// continuation lines are indented to it; a long option name such as --save-preset pushes only its
// first description line to the right, so new entries should follow the same layout.
const char* const kUsage =
    R"(usage: vokra render --out FOLDER --slot FOLDER|FILE [--slot FOLDER|FILE ...] [options]
       vokra render --from TAKE --out FOLDER [--name TEMPLATE] [--json]
       vokra pack JOBFILE [--jobs N] [--shard K/N] [--json] [--fail-fast]
       vokra info TAKE... [--json]
       vokra presets
       vokra explain FOLDER... [--type NAME] [--match words|names|sound] [--json]
       vokra --version
       vokra COMMAND --help

Renders layered one-shots: each of the four slots draws a file from its folder (one --slot
folder serves all four; with two or three, the last one fills the rest), filtered by the
sample type, and every take is rendered and exported into --out, which is created when
missing. A file given as --slot plays in every take; its folder is that slot's pool. Each
folder is scanned once, however many slots share it.

A file that cannot be a sample (one the user may not read, a FIFO or device, an empty,
truncated or damaged file, a header claiming more than 64 channels, a rate outside 1000 to
768000 Hz or more than ten minutes) is left out of its pool with a warning naming it and
why, and another is rolled. A take whose first three slots all stay empty, or in which a
file given as --slot cannot be decoded, fails: it is reported, nothing of it is written
and the run goes on with the next take (--fail-fast stops there); the run ends
with a summary (takes written, failed, skipped, time) and exits 1 when any take failed.
A take that comes out silent although samples loaded is rolled again, up to ten times.
Takes are named TYPE_STAMP, or TYPE_STAMP_RRnnn in a batch, or as --name says, taking
the next free name or number, so runs started in the same second never replace each
other's takes. On a terminal one line shows the takes done, takes per second and the
time left; with --json, or when standard error is a log, there is none. The user's
settings file is only read, never written, and the tool creates
nothing outside --out unless --save-preset is given.

Every take carries its recipe: the tool and its version, the seed, the sample type, each
slot's source file (relative to its folder) and every parameter value, in a WAV's
LIST/INFO comment (ICMT, with the software in ISFT and a summary in the bext
description), a FLAC's Vorbis comments (COMMENT, ENCODER, DESCRIPTION) and an AIFF's
annotation chunk (ANNO). info prints it back; render --from renders the take again from
it, byte for byte when the source files are where they were.

pack renders the entries of a job file, each as one render: a "[[take]]" line starts an
entry, and the lines after it are key = value, the value a "quoted string", a number,
true or false, or a list of quoted strings on one line; # starts a comment. Keys:
folders (a list, as --slot), type (a name or a list), count, randomize, intensity,
seed, format, bits, rate, crop, name, out, preset, match, peak, loudness and
allow_partial. Relative paths are read from the job file's folder. A file with any error
is refused whole before anything renders, and the message names its line.

explain tells, for every audio file in the folders, which types it is taken as, how (by a
word, another name form or its sound), and why a slot would not take it.

options:
  --type NAME[,NAME]   sample type: Kick, Snare, Tom, Clap, Hat, "Cymbal / Ride", Perc, FX,
                       Custom, 808, "Shaker / Tambourine", Instrument, "Instrument Bass"
                       (default Kick, or the preset's type); several, comma-separated, make
                       one batch each from the same folders
  --count N            number of takes of each type, 1 to 99999 (default 1); a batch is
                       numbered _RR001... under one time stamp
  --name TEMPLATE      name the takes from the fields {type}, {n} (the take's number,
                       zero-padded), {seed}, {date}, {time} and {preset}; the name is made
                       safe for every file system, and a name taken gets _2, _3...
  --randomize WHAT     also roll these for every take: knobs, bands, tuning, master, or all
                       (comma-separated)
  --intensity N        how far settings roll, 1 to 100 percent (default 5, or the preset's)
  --seed N             start from this seed: the same seed, folders and options give the same
                       files; every take prints the seed that gives it as a first take
  --format F           wav, aiff or flac (default wav)
  --bits B             24 or 32 (32-bit float; FLAC and AIFF stay 24-bit) (default 24)
  --rate R             44100, 48000 or 96000 (default 44100)
  --crop C             the part of the hit to keep, 0.05 to 1 (default 0.13)
  --peak DBFS          bring each take's true peak (read 4x oversampled) to this level,
                       -70 to 0
  --loudness LUFS      bring each take's integrated loudness (ITU-R BS.1770) to this level,
                       -70 to 0; a take shorter than one 400 ms block is measured padded
                       with silence to one block. With --peak too, the loudness is lowered
                       where the peak would pass its ceiling. Both apply after the render,
                       before the fade at a cut end
  --jobs N             render on N processes at once (default: one per core); every take is
                       the same as rendered alone, and the names, numbers and output come in
                       the same order as with one
  --shard K/N          render only every N-th take starting at take K, so that N machines
                       share one run: the shards of one --seed together are the whole run
  --fail-fast          stop at the first take that fails; the rest count as skipped
  --from TAKE          render a take again from the recipe inside it
  --preset CAT/NAME    start from a saved preset
  --save-preset CAT/NAME  save the last take's sound as a preset (with the plug-in's export
                       settings, not these); names are made safe for file names ("Sa:me"
                       is saved as "Sa_me") and the name saved is printed
  --allow-partial      write takes with empty slots or files that failed to decode
  --overwrite          let --save-preset replace a preset of the same name; time-stamped
                       takes take the next free name and never replace a file
  --json               one line of JSON per take on standard output (file, seed, source file
                       and band per slot, parameter values, peak, length, loudness, true
                       peak); the other messages go to standard error
  --match LEVEL        how a file's type is read: words (whole words in the name, the
                       default), names (any name form: kick01, HatClosed, CHH, SN3, t1, and
                       the length limits on the audible length), or sound (as names, and a file
                       whose name says no type takes the type its sound gives when the
                       analysis is sure; analyses are kept in the user's cache folder)
  --loose-names        the same as --match names
)";

// The help for presets, which takes no arguments. Its single sentence promises the same
// CATEGORY/NAME form that --preset accepts in kUsage. Like the other texts, it ends with a newline
// after that sentence, so the output needs no extra line break.
const char* const kPresetsUsage = R"(usage: vokra presets

Lists the saved presets, one CATEGORY/NAME per line, as --preset takes them.
)";

// Instead of the key list, which it leaves to --help, the pack help shows a complete job file of
// two entries. The first entry has a list-valued type, which kUsage says makes one batch per type,
// and a --name template built from {type} and {n}. The second entry has a single type string and a
// format. Every value is a quoted string, a number or a one-line list of quoted strings, the only
// forms kUsage allows, so an edited example should keep to them.
const char* const kPackUsage =
    R"(usage: vokra pack JOBFILE [--jobs N] [--shard K/N] [--json] [--fail-fast]

Renders every entry of the job file, each as one "vokra render" with the entry's keys as its
options. Example:

  [[take]]
  folders = ["drums"]
  type = ["Kick", "Snare"]
  count = 20
  name = "{type}_{n}"
  out = "pack/drums"

  [[take]]
  folders = ["fx"]
  type = "FX"
  format = "flac"
  out = "pack/fx"

See "vokra --help" for the keys and what they mean.
)";

// Lists what info prints from a take's recipe: the program, seed, sample type, each slot's source
// file and folder, and the parameter values. kUsage describes the same recipe as stored in each
// format's metadata, so the two lists should stay in step.
const char* const kInfoUsage = R"(usage: vokra info TAKE... [--json]

Prints the recipe a take carries: the program that made it, the seed, the sample type, each
slot's source file and folder, and every parameter value.
)";

} // namespace cv::vokra::cli
