#!/usr/bin/python3
"""Extracts the parameter catalogue into a CSV fixture for the catalogue test.

Reads the parameter catalogue document (Markdown: one table of single parameters, tables of parameter
families, a table of string tuners and channel switches) and writes one row per parameter:

    index, id, kind, min, max, default, false_flags, display_name

kind is float, floatlog, int or bool; a bool's range is written as 0 and 1 and its default as 0 or 1;
false_flags lists the flags that are cleared, joined by ";"; display_name is the first line of the name
(help texts are not part of the fixture). Numbers are written as the document gives them.

The fixture is derived from the document only, never from the code, so that the test compares two
independent readings of the catalogue.

Usage: extract_catalogue.py CATALOGUE.md OUT.csv
"""

import csv
import re
import sys

FLAGS = ("automatable", "resettable", "storedInState", "tracksModified")
KINDS = {"float": "float", "float (log)": "floatlog", "int": "int", "bool": "bool"}


class CatalogueError(Exception):
    pass


def cells(line):
    """The cells of one Markdown table row, without the outer pipes."""
    parts = line.strip().strip("|").split("|")
    return [p.strip() for p in parts]


def quoted(text):
    """Every double-quoted string in a cell, in order."""
    return re.findall(r'"([^"]*)"', text)


def one_quoted(text):
    q = quoted(text)
    if len(q) != 1:
        raise CatalogueError("expected one quoted string in: " + text)
    return q[0]


def table_after(lines, heading_prefix, first_header_cell):
    """Rows (as cell lists) of the first table whose header starts with first_header_cell, found after
    the first line that starts with heading_prefix."""
    start = next((i for i, l in enumerate(lines) if l.startswith(heading_prefix)), None)
    if start is None:
        raise CatalogueError("missing section: " + heading_prefix)
    i = start
    while i < len(lines) and not (lines[i].startswith("|") and cells(lines[i])[0] == first_header_cell):
        i += 1
    if i == len(lines):
        raise CatalogueError("missing table with header " + first_header_cell)
    rows = []
    i += 2  # header and separator
    while i < len(lines) and lines[i].startswith("|"):
        rows.append(cells(lines[i]))
        i += 1
    return rows


def parse_kind(text):
    if text not in KINDS:
        raise CatalogueError("unknown kind: " + text)
    return KINDS[text]


def parse_range(kind, text):
    if kind == "bool":
        if text != "off/on":
            raise CatalogueError("bool range: " + text)
        return "0", "1"
    m = re.fullmatch(r"(-?[0-9.]+) to (-?[0-9.]+)", text)
    if not m:
        raise CatalogueError("range: " + text)
    return m.group(1), m.group(2)


def parse_value(kind, text):
    text = text.strip()
    if kind == "bool":
        if text not in ("on", "off"):
            raise CatalogueError("bool default: " + text)
        return "1" if text == "on" else "0"
    if not re.fullmatch(r"-?[0-9.]+", text):
        raise CatalogueError("default: " + text)
    return text


def parse_flags(text):
    names = re.findall(r"`([^`]+)`", text)
    for n in names:
        if n not in FLAGS:
            raise CatalogueError("unknown flag: " + n)
    return [f for f in FLAGS if f in names]


def parse_display(text):
    if text == "(empty)":
        return ""
    return one_quoted(text)


def row(index, pid, kind, lo, hi, default, false_flags, display):
    return [index, pid, kind, lo, hi, default, ";".join(false_flags), display]


def singles(lines):
    out = []
    for c in table_after(lines, "**Parameter table: single parameters**", "Index"):
        index, pid, kind, rng, default, flags, display = c
        kind = parse_kind(kind)
        lo, hi = parse_range(kind, rng)
        out.append(row(int(index), one_quoted(pid), kind, lo, hi, parse_value(kind, default),
                       parse_flags(flags), parse_display(display)))
    return out


def band_defaults(kind, text, count):
    """Defaults of bands 1..count from texts such as "band 1: 1; others 2", "1",
    "on for bands 1 to 3, off for the others" or "band 1 on, others off"."""
    text = text.strip()
    m = re.fullmatch(r"(on|off) for bands 1 to (\d+), (on|off) for the others", text)
    if m:
        n = int(m.group(2))
        return [parse_value(kind, m.group(1) if b <= n else m.group(3)) for b in range(1, count + 1)]
    m = re.fullmatch(r"band 1 (on|off), others (on|off)", text)
    if m:
        return [parse_value(kind, m.group(1) if b == 1 else m.group(2)) for b in range(1, count + 1)]
    if text.startswith("band "):
        specific = {}
        other = None
        for part in text.split(";"):
            part = part.strip()
            mb = re.fullmatch(r"band (\d+): (\S+)", part)
            mo = re.fullmatch(r"others (\S+)", part)
            if mb:
                specific[int(mb.group(1))] = parse_value(kind, mb.group(2))
            elif mo:
                other = parse_value(kind, mo.group(1))
            else:
                raise CatalogueError("band defaults: " + text)
        if other is None:
            raise CatalogueError("band defaults without others: " + text)
        return [specific.get(b, other) for b in range(1, count + 1)]
    return [parse_value(kind, text)] * count


def main_equaliser(lines):
    out = []
    for c in table_after(lines, "Main equaliser, bands 1 to 8:", "First index"):
        first, stem, kind, rng, flags, display, defaults = c
        kind = parse_kind(kind)
        lo, hi = parse_range(kind, rng)
        values = band_defaults(kind, defaults, 8)
        for b in range(1, 9):
            out.append(row(int(first) + b - 1, one_quoted(stem) + str(b), kind, lo, hi, values[b - 1],
                           parse_flags(flags), parse_display(display)))
    return out


def channel_equalisers(lines):
    out = []
    for c in table_after(lines, "Channel equalisers 1, 2 and 3", "Stem (channel equaliser 1)"):
        stem_cell, firsts, kind, rng, display, defaults = c
        kind = parse_kind(kind)
        lo, hi = parse_range(kind, rng)
        names = quoted(stem_cell)
        stem1 = names[0]
        stems = {1: stem1}
        for m in re.finditer(r'(\d): "([^"]*)"', stem_cell):
            stems[int(m.group(1))] = m.group(2)
        for ch in (2, 3):
            if ch not in stems:
                if "ChannelEQ-1-" not in stem1:
                    raise CatalogueError("cannot derive channel stem from " + stem1)
                stems[ch] = stem1.replace("ChannelEQ-1-", "ChannelEQ-%d-" % ch)
        first_indices = [int(x) for x in re.findall(r"\d+", firsts)]
        if len(first_indices) != 3:
            raise CatalogueError("first indices: " + firsts)
        # "common; band 1 of channel equaliser 3: x" or a band rule for every channel
        common_text, _, exception = defaults.partition("; band 1 of channel equaliser 3:")
        for ch in (1, 2, 3):
            values = band_defaults(kind, common_text, 8)
            if exception and ch == 3:
                values[0] = parse_value(kind, exception)
            for b in range(1, 9):
                out.append(row(first_indices[ch - 1] + b - 1, stems[ch] + str(b), kind, lo, hi, values[b - 1],
                               [], parse_display(display)))
    return out


def echo_taps(lines):
    out = []
    for c in table_after(lines, "Echo taps 1 to 6", "First index"):
        first, stem12, stem36, kind, rng, flags, display, defaults = c
        kind = parse_kind(kind)
        lo, hi = parse_range(kind, rng)
        m = re.fullmatch(r"(\S+) for all", defaults.strip())
        if m:
            per_tap = [parse_value(kind, m.group(1))] * 6
        else:
            parts = [p.strip() for p in defaults.split("/")]
            if len(parts) != 3:
                raise CatalogueError("tap defaults: " + defaults)
            t1, t2, rest = (parse_value(kind, p) for p in parts)
            per_tap = [t1, t2, rest, rest, rest, rest]
        for t in range(1, 7):
            stem = one_quoted(stem12 if t <= 2 else stem36)
            out.append(row(int(first) + t - 1, stem + str(t), kind, lo, hi, per_tap[t - 1], parse_flags(flags),
                           parse_display(display)))
    return out


def tuners_and_switches(lines):
    out = []
    for c in table_after(lines, "String tuners and channel switches:", "Indices"):
        indices, ids, kind, rng, default, flags, display = c
        m = re.fullmatch(r"(\d+) to (\d+)", indices)
        if not m:
            raise CatalogueError("indices: " + indices)
        first, last = int(m.group(1)), int(m.group(2))
        names = quoted(ids)
        if len(names) != last - first + 1:
            raise CatalogueError("id count for " + indices)
        kind = parse_kind(kind)
        lo, hi = parse_range(kind, rng)
        if display == "(empty)":
            displays = [""] * len(names)
        else:
            pattern = quoted(display)[0]  # "String 4 Tuner" ... (matching): the id's number in the first name
            number = re.search(r"\d+", pattern)
            displays = []
            for n in names:
                digits = re.search(r"\d+", n)
                if not number or not digits:
                    raise CatalogueError("cannot match display names for " + indices)
                displays.append(pattern[:number.start()] + digits.group(0) + pattern[number.end():])
        for k, n in enumerate(names):
            out.append(row(first + k, n, kind, lo, hi, parse_value(kind, default), parse_flags(flags),
                           displays[k]))
    return out


def extract(text):
    lines = text.splitlines()
    start = next((i for i, l in enumerate(lines) if l.startswith("# ") and "Parameter catalogue" in l), None)
    if start is None:
        raise CatalogueError("no parameter catalogue heading")
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("# ")), len(lines))
    section = lines[start:end]
    rows = (singles(section) + main_equaliser(section) + channel_equalisers(section) + echo_taps(section)
            + tuners_and_switches(section))
    rows.sort(key=lambda r: r[0])
    seen = set()
    for r in rows:
        if r[0] in seen:
            raise CatalogueError("index %d appears twice" % r[0])
        seen.add(r[0])
    missing = sorted(set(range(len(rows))) - seen)
    if missing:
        raise CatalogueError("missing indices: %s" % missing[:10])
    return rows


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: extract_catalogue.py CATALOGUE.md OUT.csv\n")
        return 2
    with open(argv[1], encoding="utf-8") as f:
        text = f.read()
    try:
        rows = extract(text)
    except CatalogueError as e:
        sys.stderr.write("extract_catalogue: %s\n" % e)
        return 1
    with open(argv[2], "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["index", "id", "kind", "min", "max", "default", "false_flags", "display_name"])
        w.writerows(rows)
    sys.stderr.write("extract_catalogue: %d parameters\n" % len(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
