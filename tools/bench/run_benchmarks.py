#!/usr/bin/python3
"""Runs every built bench_* program of a build folder and prints one table of figures against targets.

usage: run_benchmarks.py BUILD_DIR [--extra FILE.json ...] [--filter REGEX] [--min-time S]
                         [--timeout S] [--all] [--strict] [--json-out FILE]

Extra measurements (such as fluidsynth_ratio.sh's) are JSON objects whose numeric top-level values are
figures by key. Exit status: 0 when every measured row meets its target, 1 when one does not or a
benchmark program failed (--strict: or a row was not run, a benchmark that skipped itself included),
2 for bad arguments or unreadable files.
"""

import argparse
import glob
import json
import math
import os
import re
import subprocess
import sys
import tempfile

BLOCK_SECONDS_512_AT_48K = 512 / 48000.0

# How each table row finds its figure. Sources are tried in order and the first that yields a number wins:
#   Bench(name_regex, counter=..., scale=...)  a Google Benchmark counter, times scale;
#   Bench(name_regex, time_unit="ms")           the run's real time per iteration in that unit;
#   Bench(name_regex, percent_of=seconds)       real time per iteration as a percentage of `seconds`
#                                               (one iteration renders one block of that length);
#   Extra(key, scale=...)                       a number from an --extra file.
# Name patterns must match the whole benchmark name (arguments included, aggregates stripped).
# Targets: ("<", x), ("<=", x), (">", x), (">=", x), or None for a figure that is only reported.


class Bench:
    def __init__(self, pattern, counter=None, scale=1.0, time_unit=None, percent_of=None):
        self.pattern = re.compile(pattern)
        self.counter, self.scale, self.time_unit, self.percent_of = counter, scale, time_unit, percent_of


class Extra:
    def __init__(self, key, scale=1.0):
        self.key, self.scale = key, scale


class Row:
    def __init__(self, label, unit, target, *sources):
        self.label, self.unit, self.target, self.sources = label, unit, target, sources


def voices(n):
    # The plain loop start: the loop_at_0:1 rows are the guard against a slow loop at the sample's start.
    return r"renderVoices/voices:%d/streaming:1(/loop_at_0:0)?(/real_time)?" % n


VOICES_128 = voices(128)
def rack(effects, block):
    return r"rackBlock/%d/%d(/real_time)?" % (effects, block)


RACK_ALL_ON = 15  # every effect's bit set
REVERB_ONLY = 8
LOAD_STREAMING = r"BM_DefaultLibraryStreaming/8192(/.*)?"
LOAD_MEMORY = r"BM_DefaultLibraryMemory(/.*)?"

ROWS = [
    Row("rate converter at a 96 kHz host rate", "ns per stereo frame", ("<", 100.0),
        Bench(r"BM_RateConverter/host:96000", counter="ns_per_frame", scale=1e9)),
    Row("voice cost, 32 streaming voices", "ns per voice per sample", None,
        Bench(voices(32), counter="ns_per_voice_sample")),
    Row("voice cost, 64 streaming voices", "ns per voice per sample", None,
        Bench(voices(64), counter="ns_per_voice_sample")),
    Row("voice cost, 128 streaming voices", "ns per voice per sample", None,
        Bench(VOICES_128, counter="ns_per_voice_sample")),
    Row("voice cost, 128 voices (48 kHz, 512-sample blocks)", "% of one core", ("<", 20.0),
        Bench(VOICES_128, counter="core_fraction", scale=100.0),
        Extra("voice_core_percent_128")),
    Row("engine offline render, dense part, default library", "x real time", None,
        Bench(r"dense::BM_DenseRender(/.*)?", counter="x_realtime")),
    Row("effect rack, every effect on (48 kHz, 64-sample blocks)", "% of one core", ("<", 4.0),
        Bench(rack(RACK_ALL_ON, 64), counter="budget %")),
    Row("effect rack, every effect on (48 kHz, 128-sample blocks)", "% of one core", ("<", 4.0),
        Bench(rack(RACK_ALL_ON, 128), counter="budget %")),
    Row("effect rack, every effect on (48 kHz, 512-sample blocks)", "% of one core", ("<", 2.5),
        Bench(rack(RACK_ALL_ON, 512), counter="budget %"),
        Bench(rack(RACK_ALL_ON, 512), percent_of=BLOCK_SECONDS_512_AT_48K),
        Extra("rack_core_percent")),
    Row("effect rack, every effect on (48 kHz, 2048-sample blocks)", "% of one core", ("<", 2.5),
        Bench(rack(RACK_ALL_ON, 2048), counter="budget %")),
    Row("reverb alone, longest hall (48 kHz, 64-sample blocks)", "% of one core", None,
        Bench(rack(REVERB_ONLY, 64), counter="budget %")),
    Row("reverb alone, longest hall (48 kHz, 2048-sample blocks)", "% of one core", None,
        Bench(rack(REVERB_ONLY, 2048), counter="budget %")),
    Row("library load time, streaming (8192-frame preload)", "s", None,
        Bench(LOAD_STREAMING, time_unit="s"), Extra("library_load_seconds_streaming")),
    Row("library load time, in memory", "s", None,
        Bench(LOAD_MEMORY, time_unit="s"), Extra("library_load_seconds_memory")),
    Row("resident memory with the library, streaming", "MB", None,
        Bench(LOAD_STREAMING, counter="resident_MB"), Extra("library_resident_mb_streaming")),
    Row("resident memory with the library, in memory", "MB", None,
        Bench(LOAD_MEMORY, counter="resident_MB"), Extra("library_resident_mb_memory")),
    Row("whole plug-in, dense example, effect rack off (CPU time)", "x real time", None, Extra("zev_x_realtime")),
    Row("fluidsynth -F -R 0 -C 0, same MIDI file (CPU time)", "x real time", None, Extra("fluidsynth_x_realtime")),
    Row("render speed against fluidsynth, both without effects", "ratio", (">=", 2.0), Extra("fluidsynth_ratio")),
    Row("whole plug-in, dense example, factory effects (CPU time)", "x real time", None, Extra("zev_fx_x_realtime")),
    Row("fluidsynth -F -R 1 -C 1, same MIDI file (CPU time)", "x real time", None, Extra("fluidsynth_fx_x_realtime")),
    Row("render speed against fluidsynth, both with effects", "ratio", (">=", 1.0), Extra("fluidsynth_fx_ratio")),
    Row("whole plug-in, dense example, rack off: CPU outside the render thread", "% of its CPU", None,
        Extra("zev_outside_render_percent")),
    Row("the same: disk-streaming thread", "ms", None, Extra("zev_disk_thread_ms")),
    Row("the same: render thread", "ms", None, Extra("zev_render_thread_ms")),
    Row("whole plug-in, dense example, factory effects: CPU outside the render thread", "% of its CPU", None,
        Extra("zev_fx_outside_render_percent")),
    Row("late stream blocks, every off-line render of the speed comparison", "blocks", ("<=", 0),
        Extra("zev_late_stream_blocks")),
    Row("late stream blocks, real-time render of the dense example (64-sample blocks)", "blocks", ("<=", 0),
        Extra("zev_realtime_late_stream_blocks")),
    Row("late audio blocks of that real-time render", "blocks", None, Extra("zev_realtime_late_blocks")),
    Row("picture looked up by name", "ns", None, Bench(r"BM_NamedResourceLookup", counter="ns_per_lookup", scale=1e9)),
    Row("font of an embedded spec", "ns", None, Bench(r"BM_EmbeddedSpecFont", counter="ns_per_font", scale=1e9)),
    Row("widget skin from the image cache (108 x 3596 knob)", "ns", None,
        Bench(r"BM_CachedSkin", counter="ns_per_skin", scale=1e9)),
    Row("editor opened and drawn, picture cache empty", "ms", ("<", 300.0),
        Bench(r"BM_EditorOpen/cold(/.*)?", time_unit="ms")),
    Row("editor opened and drawn again", "ms", None, Bench(r"BM_EditorOpen/warm(/.*)?", time_unit="ms")),
    Row("settings window opened, its five pages drawn, picture cache empty", "ms", ("<", 100.0),
        Bench(r"BM_SettingsWindowOpen/cold(/.*)?", time_unit="ms")),
    Row("settings window opened and drawn again", "ms", None, Bench(r"BM_SettingsWindowOpen/warm(/.*)?", time_unit="ms")),
    Row("sample editor window opened and drawn", "ms", ("<", 200.0),
        Bench(r"BM_SampleEditorOpen(/.*)?", time_unit="ms")),
    Row("envelope curve painted (longest segments)", "us", ("<", 500.0),
        Bench(r"BM_EnvelopeCurvePaint(/.*)?", time_unit="us")),
    Row("open editor while a note sounds (its share of the message thread)", "% of one core", ("<", 2.0),
        Bench(r"BM_EditorIdleWithNoteSounding(/.*)?", counter="editor_percent")),
    Row("message thread with the editor open, note sounding", "% of one core", None,
        Bench(r"BM_EditorIdleWithNoteSounding(/.*)?", counter="cpu_percent")),
    Row("compressor page frame in software (whole page, 1280 x 310)", "ms", ("<", 4.0),
        Bench(r"BM_FxViewSoftwareFrame/compressor_page(/.*)?", time_unit="ms")),
    Row("compressor display update in software (display and meters)", "ms", ("<", 4.0),
        Bench(r"BM_FxViewSoftwareFrame/compressor_update(/.*)?", time_unit="ms")),
    Row("compressor page frame through OpenGL (the display's driver)", "ms", None,
        Bench(r"BM_FxViewGLFrame/compressor(/.*)?", time_unit="ms")),
    Row("reverb page frame in software (whole page)", "ms", ("<", 4.0),
        Bench(r"BM_FxViewSoftwareFrame/reverb_page(/.*)?", time_unit="ms")),
    Row("reverb meters update in software", "ms", ("<", 4.0),
        Bench(r"BM_FxViewSoftwareFrame/reverb_update(/.*)?", time_unit="ms")),
    Row("reverb page frame through OpenGL (the display's driver)", "ms", None,
        Bench(r"BM_FxViewGLFrame/reverb(/.*)?", time_unit="ms")),
    Row("equaliser page frame in software (whole page, four bands, both spectra)", "ms", ("<", 4.0),
        Bench(r"BM_EqViewSoftwareFrame/page(/.*)?", time_unit="ms")),
    Row("equaliser spectrum update in software (plot and meter, 15 to 30 a second)", "ms", ("<", 4.0),
        Bench(r"BM_EqViewSoftwareFrame/spectrum_update(/.*)?", time_unit="ms")),
    Row("equaliser page frame through OpenGL (the display's driver)", "ms", ("<", 4.0),
        Bench(r"BM_EqViewGLFrame(/.*)?", time_unit="ms")),
    Row("equaliser display feed on the audio thread (spectra and meters)", "% of one core", ("<", 0.3),
        Bench(r"BM_EqDisplayFeed(/.*)?", counter="feed_percent")),
    Row("effect tab open, no audio: GL frames drawn", "per second", ("<=", 0.0),
        Bench(r"BM_FxTabLoad/compressor_idle(/.*)?", counter="frames_per_second")),
    Row("effect tab open, no audio (its share over the main page)", "% of one core", ("<", 2.0),
        Bench(r"BM_FxTabLoad/compressor_idle(/.*)?", counter="effect_tab_percent")),
    Row("compressor page open while a note sounds (its share over the main page)", "% of one core", ("<", 3.0),
        Bench(r"BM_FxTabLoad/compressor_note(/.*)?", counter="effect_tab_percent")),
    Row("reverb page open while a note sounds (its share over the main page)", "% of one core", ("<", 3.0),
        Bench(r"BM_FxTabLoad/reverb_note(/.*)?", counter="effect_tab_percent")),
    Row("editor on the compressor page while a note sounds (all of the window)", "% of one core", None,
        Bench(r"BM_FxTabLoad/compressor_note(/.*)?", counter="cpu_percent")),
    Row("echo page frame in software (whole page)", "ms", ("<", 4.0),
        Bench(r"BM_EchoViewSoftwareFrame/page(/.*)?", time_unit="ms")),
    Row("echo display update in software (send half-discs and meters)", "ms", ("<", 4.0),
        Bench(r"BM_EchoViewSoftwareFrame/update(/.*)?", time_unit="ms")),
    Row("echo display update through OpenGL (the display's driver)", "ms", None,
        Bench(r"BM_EchoViewGLFrame(/.*)?", time_unit="ms")),
    Row("echo display feed on the audio thread", "% of one core", ("<", 0.3),
        Bench(r"BM_EchoDisplayFeed(/.*)?", counter="feed_percent")),
    Row("preset scan, 1,000 global presets (whole states)", "s", ("<", 1.0),
        Bench(r"BM_ScanGlobalPresets/1000(/.*)?", time_unit="s")),
    Row("preset browser rescan, 1,000 global presets in 40 folders", "s", ("<", 1.0),
        Bench(r"BM_PresetBrowserRescan(/.*)?", time_unit="s")),
    Row("preset table sorted by name, 1,000 rows", "ms", ("<", 20.0), Bench(r"BM_PresetTableSort(/.*)?", time_unit="ms")),
    Row("preset table filtered by a search text, 1,000 presets", "ms", ("<", 20.0),
        Bench(r"BM_PresetTableFilter(/.*)?", time_unit="ms")),
    Row("riff model: 10,000 notes inserted into one riff", "ms", None,
        Bench(r"BM_InsertNotes/10000(/.*)?", time_unit="ms")),
    Row("riff model: every tick of a 256-measure riff queried", "ns per tick", None,
        Bench(r"BM_QueryEveryTick(/.*)?", counter="ns_per_tick", scale=1e9)),
    Row("riff MIDI rebuilt after a one-note edit, 64 measures, 2,000 notes", "ms", ("<", 100.0),
        Bench(r"BM_RiffRebuildAfterOneNoteEdit", time_unit="ms")),
    Row("riff player, free-running, per 512-sample block", "us", None,
        Bench(r"BM_RiffPlayerFreeRunningBlock", time_unit="us")),
    Row("riff player, host-driven, per 512-sample block", "us", None,
        Bench(r"BM_RiffPlayerHostBlock", time_unit="us")),
    Row("riff ruler and score head painted, 256 measures, smallest zoom", "ms", ("<", 2.0),
        Bench(r"BM_RulerPaint/zoom:0", time_unit="ms")),
    Row("riff ruler and score head painted, 256 measures, largest zoom", "ms", ("<", 2.0),
        Bench(r"BM_RulerPaint/zoom:1", time_unit="ms")),
    Row("riff ruler scrolled (lists rebuilt) and painted, smallest zoom", "ms", None,
        Bench(r"BM_RulerScrollFrame/zoom:0", time_unit="ms")),
    Row("riff ruler scrolled (lists rebuilt) and painted, largest zoom", "ms", None,
        Bench(r"BM_RulerScrollFrame/zoom:1", time_unit="ms")),
    Row("riff time bar: one block thumbnail read and drawn", "ms", ("<", 5.0),
        Bench(r"BM_BlockThumbnail", time_unit="ms")),
    Row("riff right pane opened (three pages built, one painted)", "ms", ("<", 30.0),
        Bench(r"BM_RightPaneOpen", time_unit="ms")),
    Row("riff right pane painted: history of 2,000 entries", "ms", ("<", 5.0),
        Bench(r"BM_RightPanePaint/page:0", time_unit="ms")),
    Row("riff right pane painted: MIDI tools", "ms", ("<", 5.0),
        Bench(r"BM_RightPanePaint/page:1", time_unit="ms")),
    Row("riff right pane painted: options", "ms", ("<", 5.0),
        Bench(r"BM_RightPanePaint/page:2", time_unit="ms")),
    Row("riff dice roll planned and written, 256 measures of 16,384 notes", "ms", ("<", 20.0),
        Bench(r"BM_DiceRollInDenseRiff", time_unit="ms")),
    Row("riff time bar: all 256 blocks rebuilt and the bar painted", "ms", None,
        Bench(r"BM_ThumbnailRebuild", time_unit="ms")),
    Row("riff selection: select all of 16,384 notes", "ms", ("<", 10.0),
        Bench(r"BM_SelectAllNotes", time_unit="ms")),
    Row("riff string view painted at 1600 x 900, 256 measures, static layer drawn anew", "ms", ("<", 4.0),
        Bench(r"BM_NoteMapFullPaint/map:0", time_unit="ms")),
    Row("riff piano roll painted at 1600 x 900, 256 measures, static layer drawn anew", "ms", ("<", 4.0),
        Bench(r"BM_NoteMapFullPaint/map:1", time_unit="ms")),
    Row("riff string view: one zoom step and its paint", "ms", ("<", 2.0),
        Bench(r"BM_NoteMapZoomStep/map:0", time_unit="ms")),
    Row("riff piano roll: one zoom step and its paint", "ms", ("<", 2.0),
        Bench(r"BM_NoteMapZoomStep/map:1", time_unit="ms")),
    Row("riff string view: one scroll step and its paint", "ms", None,
        Bench(r"BM_NoteMapScrollStep/map:0", time_unit="ms")),
    Row("riff piano roll: one scroll step and its paint", "ms", None,
        Bench(r"BM_NoteMapScrollStep/map:1", time_unit="ms")),
    Row("riff string view: one step of a drag of 64 notes and its band painted", "ms", ("<", 2.0),
        Bench(r"BM_NoteMapDragStep/map:0", time_unit="ms")),
    Row("riff piano roll: one step of a drag of 64 notes and its band painted", "ms", ("<", 2.0),
        Bench(r"BM_NoteMapDragStep/map:1", time_unit="ms")),
    Row("riff editor's maps opened on 256 measures (both built and painted)", "ms", ("<", 250.0),
        Bench(r"BM_NoteMapsOpen", time_unit="ms")),
    Row("riff controller lane painted at 1600 px, 5,000 points in view", "ms", ("<", 3.0),
        Bench(r"BM_ControllerLanePaint", time_unit="ms")),
    Row("riff controller lane painted at 1600 px, 5,000 points over 256 measures", "ms", ("<", 3.0),
        Bench(r"BM_ControllerLanePaintAcrossTheRiff", time_unit="ms")),
    Row("riff controller lane: a freehand stroke of 1,000 points thinned and committed", "ms", ("<", 20.0),
        Bench(r"BM_ControllerStrokeCommit", time_unit="ms")),
    Row("riff chord lane painted at 1600 px over 256 blocks", "ms", None,
        Bench(r"BM_ChordLanePaint", time_unit="ms")),
    Row("riff viewer's whole frame at 1280 x 748 in string view, 256 measures", "ms", None,
        Bench(r"BM_RiffViewerFramePaint/piano:0", time_unit="ms")),
    Row("riff viewer's whole frame at 1280 x 748 in the piano roll, 256 measures", "ms", None,
        Bench(r"BM_RiffViewerFramePaint/piano:1", time_unit="ms")),
    Row("riff viewer: one Ctrl+wheel zoom step and its frame", "ms", None,
        Bench(r"BM_RiffViewerZoomStep", time_unit="ms")),
    Row("riff viewer opened on 256 measures and painted", "ms", None,
        Bench(r"BM_RiffViewerOpen", time_unit="ms")),
    Row("score import: 100,000 grace notes chained before one beat", "s", ("<", 1.0),
        Bench(r"BM_ScoreGraceChain/100000(/.*)?", time_unit="s")),
    Row("riff document of 2,000 notes sounding at once, loaded as a state loads it", "s", ("<", 0.2),
        Bench(r"BM_RiffOverlappingNotes/2000(/.*)?", time_unit="s")),
    Row("older riff document of 1,000 bent notes and vibrato spans, loaded", "s", None,
        Bench(r"BM_RiffLegacyBends/1000(/.*)?", time_unit="s")),
    Row("MIDI import: 1,000 notes of one key at once", "s", None,
        Bench(r"BM_MidiImportOverlapping/1000(/.*)?", time_unit="s")),
    Row("MIDI import: 250,000 pitch-wheel events", "s", None,
        Bench(r"BM_MidiImportPitchWheel/250000(/.*)?", time_unit="s")),
    Row("MIDI import: 1,000,000 pitch-wheel events", "s", ("<", 2.0),
        Bench(r"BM_MidiImportPitchWheel/1000000(/.*)?", time_unit="s")),
    Row("XML reader refusing 70,000 nested elements", "ms", None,
        Bench(r"BM_XmlDoorRefusesDepth/70000(/.*)?", time_unit="ms")),
    Row("host's thread in a state load: the state as the plug-in writes it", "s", ("<", 0.5),
        Bench(r"BM_StateLoad/0(/.*)?", counter="longest_s")),
    Row("host's thread in a state load: 256 measures of sixteenths, bends and four lanes", "s", ("<", 0.5),
        Bench(r"BM_StateLoad/1(/.*)?", counter="longest_s")),
    Row("host's thread in a state load: riff at the reader's limits", "s", ("<", 0.5),
        Bench(r"BM_StateLoad/2(/.*)?", counter="longest_s")),
    Row("host's thread in a state load: parameters repeated to the reader's limits", "s", ("<", 0.5),
        Bench(r"BM_StateLoad/3(/.*)?", counter="longest_s")),
    Row("tab page: 300-bar four-string song read and laid out in the score", "ms", ("<", 50.0),
        Bench(r"BM_TabScoreLayout300Bars", time_unit="ms")),
    Row("tab page: the visible page of the score repainted, mid-song", "ms", ("<", 8.0),
        Bench(r"BM_TabScorePagePaint", time_unit="ms")),
    Row("tab page: one step of the played beat's follow and its two strips painted", "ms", None,
        Bench(r"BM_TabScoreFollowStep", time_unit="ms")),
    Row("tab page open while the tab plays (its share of the message thread)", "% of one core", ("<", 3.0),
        Bench(r"BM_TabPageOpenWhilePlaying(/.*)?", counter="page_percent")),
    Row("message thread with the tab page open, tab playing", "% of one core", None,
        Bench(r"BM_TabPageOpenWhilePlaying(/.*)?", counter="cpu_percent")),
    Row("Tessary started to the instrument's first sound (worst of 3)", "s", ("<", 3.0),
        Bench(r"BM_TessaryFirstSound(/.*)?", counter="worst_first_sound_s")),
    Row("Tessary idle with the instrument loaded", "% of one core", None,
        Bench(r"BM_TessaryFirstSound(/.*)?", counter="idle_cpu_percent")),
    Row("Tessary's audio callback, instrument holding a note (128-sample blocks)", "% of the block", ("<", 10.0),
        Bench(r"BM_PlayerCallback128(/.*)?", counter="callback_percent")),
    Row("Tessary's browser, whole catalogue: a click on Thumbnail (view built and painted)", "ms", ("<", 50.0),
        Bench(r"BM_BrowserSwitchToThumbnails", time_unit="ms")),
    Row("Tessary's browser, whole catalogue: a click on List (view built and painted)", "ms", ("<", 50.0),
        Bench(r"BM_BrowserSwitchToList", time_unit="ms")),
]

# Units of counters shown by --all: rate counters inverted by Google Benchmark come out in seconds.
COUNTER_SCALES = {"ns_per_frame": (1e9, "ns per frame"), "budget %": (1.0, "% of one core"),
                  "resident_MB": (1.0, "MB resident")}

TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def fail(message, code=2):
    print("run_benchmarks: " + message, file=sys.stderr)
    sys.exit(code)


def find_programs(build_dir):
    found = set()
    for folder in (build_dir, os.path.join(build_dir, "bin"), os.path.join(build_dir, "bench")):
        for path in glob.glob(os.path.join(folder, "bench_*")):
            if os.path.isfile(path) and os.access(path, os.X_OK):
                found.add(os.path.realpath(path))
    return sorted(found, key=os.path.basename)


def run_program(path, args):
    """Returns (benchmarks, error): the program's JSON entries, or a message saying why there are none."""
    with tempfile.TemporaryDirectory(prefix="zev-bench-") as tmp:
        out = os.path.join(tmp, "out.json")
        command = [path, "--benchmark_format=json", "--benchmark_out=" + out, "--benchmark_out_format=json"]
        if args.filter:
            command.append("--benchmark_filter=" + args.filter)
        if args.min_time:
            command.append("--benchmark_min_time=" + args.min_time)
        try:
            done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=args.timeout)
        except subprocess.TimeoutExpired:
            return [], "timed out after %g s" % args.timeout
        except OSError as e:
            return [], "cannot run: %s" % e
        if done.returncode != 0:
            tail = done.stderr.decode(errors="replace").strip().splitlines()[-3:]
            return [], "exit status %d%s" % (done.returncode, (": " + " / ".join(tail)) if tail else "")
        try:
            with open(out, encoding="utf-8") as f:
                data = json.load(f)
        except (OSError, ValueError) as e:
            return [], "no readable JSON output (%s)" % e
    entries = data.get("benchmarks") if isinstance(data, dict) else None
    if not isinstance(entries, list):
        return [], "JSON output without a benchmark list"
    return [e for e in entries if isinstance(e, dict) and isinstance(e.get("name"), str)], None


def collapse(entries):
    """One entry per benchmark: the median aggregate when repetitions ran, else the single run."""
    by_name = {}
    for e in entries:
        name = e.get("run_name") or e["name"]
        if e.get("run_type") == "aggregate":
            if e.get("aggregate_name") == "median":
                by_name[name] = e
        elif name not in by_name:
            by_name[name] = e
    return by_name


def number(value):
    return value if isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value) else None


def figure_from_bench(source, name, entry):
    if entry.get("error_occurred"):
        return None, "not run: " + str(entry.get("error_message", "error"))
    if source.counter is not None:
        v = number(entry.get(source.counter))
        return (v * source.scale if v is not None else None), None
    seconds = number(entry.get("real_time"))
    unit = TIME_UNITS.get(entry.get("time_unit", "ns"))
    if seconds is None or unit is None:
        return None, None
    seconds *= unit
    if source.percent_of is not None:
        return 100.0 * seconds / source.percent_of, None
    return seconds / TIME_UNITS[source.time_unit or "s"], None


def evaluate(row, benches, extras, used):
    """Returns (value, origin, error)."""
    for source in row.sources:
        if isinstance(source, Extra):
            v = number(extras.get(source.key))
            if v is not None:
                return v * source.scale, source.key, None
            continue
        for name in sorted(benches):
            if source.pattern.fullmatch(name):
                value, error = figure_from_bench(source, name, benches[name])
                if error:
                    used.add(name)
                    return None, name, error
                if value is not None:
                    used.add(name)
                    return value, name, None
    return None, None, None


def meets(value, target):
    op, limit = target
    return {"<": value < limit, "<=": value <= limit, ">": value > limit, ">=": value >= limit}[op]


def fmt(value):
    if value is None:
        return "-"
    if value != 0 and (abs(value) >= 1e6 or abs(value) < 1e-3):
        return "%.3g" % value
    return "%.4g" % value


def build_type(build_dir):
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return ""


def main():
    parser = argparse.ArgumentParser(description="Runs Zev's benchmarks and prints their figures against targets.")
    parser.add_argument("build_dir")
    parser.add_argument("--extra", action="append", default=[], metavar="FILE",
                        help="a JSON file of further figures (repeatable)")
    parser.add_argument("--filter", help="passed to the programs as --benchmark_filter")
    parser.add_argument("--min-time", help="passed to the programs as --benchmark_min_time")
    parser.add_argument("--timeout", type=float, default=1800.0, help="seconds allowed per program")
    parser.add_argument("--all", action="store_true", help="also list benchmarks no row uses")
    parser.add_argument("--strict", action="store_true", help="a row that was not run fails the run")
    parser.add_argument("--json-out", metavar="FILE", help="also write the table as JSON")
    args = parser.parse_args()

    if not os.path.isdir(args.build_dir):
        fail("no such build folder: " + args.build_dir)
    extras = {}
    for path in args.extra:
        try:
            with open(path, encoding="utf-8") as f:
                data = json.load(f)
        except (OSError, ValueError) as e:
            fail("cannot read %s: %s" % (path, e))
        if not isinstance(data, dict):
            fail("%s is not a JSON object" % path)
        extras.update({k: v for k, v in data.items() if number(v) is not None})

    kind = build_type(args.build_dir)
    if kind not in ("Release", "RelWithDebInfo"):
        print("run_benchmarks: warning: the build type of %s is %s, not Release: its figures are not representative"
              % (args.build_dir, kind or "unknown"), file=sys.stderr)

    benches, broken = {}, []
    programs = find_programs(args.build_dir)
    if not programs:
        print("run_benchmarks: warning: no bench_* programs in " + args.build_dir, file=sys.stderr)
    for path in programs:
        print("run_benchmarks: running %s ..." % os.path.basename(path), file=sys.stderr, flush=True)
        entries, error = run_program(path, args)
        if error:
            broken.append((os.path.basename(path), error))
            print("run_benchmarks: %s failed: %s" % (os.path.basename(path), error), file=sys.stderr)
        benches.update(collapse(entries))

    table, used = [], set()
    for row in ROWS:
        value, origin, error = evaluate(row, benches, extras, used)
        if error:
            result = error
        elif value is None:
            result = "not run"
        elif row.target is None:
            result = "report"
        else:
            result = "pass" if meets(value, row.target) else "FAIL"
        target = "%s %s" % (row.target[0], fmt(row.target[1])) if row.target else "-"
        table.append({"name": row.label, "value": value, "unit": row.unit, "target": target,
                      "result": result, "source": origin})

    if args.all:
        for name in sorted(set(benches) - used):
            entry = benches[name]
            counters = [k for k in entry if k in COUNTER_SCALES and number(entry[k]) is not None]
            if counters:
                scale, unit = COUNTER_SCALES[counters[0]]
                value = entry[counters[0]] * scale
            else:
                value, unit = number(entry.get("real_time")), entry.get("time_unit", "ns") + " per iteration"
            table.append({"name": name, "value": value, "unit": unit, "target": "-",
                          "result": "not run: " + str(entry.get("error_message", "error"))
                          if entry.get("error_occurred") else "report", "source": name})

    headers = ("name", "figure", "unit", "target", "result")
    cells = [(r["name"], fmt(r["value"]), r["unit"], r["target"], r["result"]) for r in table]
    widths = [max(len(h), *(len(c[i]) for c in cells)) for i, h in enumerate(headers)]
    line = lambda c: "  ".join(s.ljust(w) if i != 1 else s.rjust(w) for i, (s, w) in enumerate(zip(c, widths)))
    print(line(headers).rstrip())
    print("  ".join("-" * w for w in widths))
    for c in cells:
        print(line(c).rstrip())
    for name, error in broken:
        print("failed program: %s (%s)" % (name, error))

    if args.json_out:
        try:
            with open(args.json_out, "w", encoding="utf-8") as f:
                json.dump({"build": os.path.abspath(args.build_dir), "build_type": kind, "rows": table,
                           "failed_programs": [{"name": n, "error": e} for n, e in broken]}, f, indent=2)
                f.write("\n")
        except OSError as e:
            fail("cannot write %s: %s" % (args.json_out, e))

    failed = any(r["result"] == "FAIL" for r in table) or broken
    missing = args.strict and any(r["result"].startswith("not run") for r in table[:len(ROWS)])
    return 1 if failed or missing else 0


if __name__ == "__main__":
    sys.exit(main())
