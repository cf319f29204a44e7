#!/usr/bin/env python3
"""Scores the three engines' readings of the screen-text crops and prints them side by side.

The character error rate of a crop is the edit distance between reading and reference over
the reference's length, white space removed from both (the engines break lines and space
Chinese differently, which a user pasting the text does not care about). Nothing else is
folded: a half-width bracket read for a full-width one counts as an error, since that is
what a user would have to correct.

Layout categories (code, terminals, tables, columns) are also judged with white space kept:
code lines exact with their indentation, table cells exact in tab-separated rows, column lines
whole and in order; English and code are also scored by CER with their spaces.

usage: score.py OUT_DIR   (reads manifest.json, program.jsonl, cli.jsonl, peer.jsonl there)
"""

import json
import os
import re
import statistics
import sys

NO_TEXT = "无法识别图片。"  # the program's answer for a picture without text
TARGET_MEAN, TARGET_CATEGORY, TARGET_RATIO = 1.5, 4.0, 0.7
# Against the peer left to its own threads, as it ships (the program uses its own by default).
TARGET_RATIO_DEFAULT_THREADS = 0.5
TARGET_FIRST_MS, TARGET_RSS_MB = 1500, 150


# The "photos and scans" set (make_pictures.py): each category's own target, and ahead of the
# peer's pipeline or within half a point of it.
# The same for traditional Chinese and Japanese, outside OVERALL (the simplified and English
# figures stay comparable with earlier runs).
PICTURE_TARGETS = {"trad_zh": 3, "trad_ming12": 5, "kana": 3, "vertical": 3,
                   "trad_screens": 3, "kana_screens": 3,
                   "turned": 2, "exif_tagged": 2, "tilted": 3, "tilted_15": 5, "photos": 5,
                   "jpeg": 3, "half_size": 3, "two_column_scans": 3, "transparent": 1.5,
                   "mixed_forms": 3}


def squeeze(s):
    return re.sub(r"\s+", "", s or "")


def distance(a, b):
    row = list(range(len(b) + 1))
    for i in range(1, len(a) + 1):
        diag, row[0] = row[0], i
        for j in range(1, len(b) + 1):
            up = row[j]
            row[j] = min(row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1]))
            diag = up
    return row[len(b)]


def cer(got, reference):
    ref = squeeze(reference)
    return 100.0 * distance(squeeze(got), ref) / max(1, len(ref))


def kept(s):
    """The text as a user pastes it, white space and all, less trailing blanks and empty lines."""
    lines = [l.rstrip() for l in (s or "").replace("\r\n", "\n").split("\n")]
    return "\n".join(l for l in lines if l.strip())


def cer_kept(got, reference):
    ref = kept(reference)
    return 100.0 * distance(kept(got), ref) / max(1, len(ref))


def spaced(s):
    """The text with its word spaces: each run of blanks one space, line breaks kept, lines
    trimmed (indentation and tabs are judged by the layout scores)."""
    lines = [re.sub(r"[ \t\u3000]+", " ", l).strip() for l in (s or "").replace("\r\n", "\n").split("\n")]
    return "\n".join(l for l in lines if l)


def cer_spaced(got, reference):
    ref = spaced(reference)
    return 100.0 * distance(spaced(got), ref) / max(1, len(ref))


NUMBER = re.compile(r"\d+(?:[.,:/-]\d+)*%?")
# Two Latin words (or numbers) with one space between them, each whole.
WORD_PAIR = re.compile(r"(?<![A-Za-z0-9])(?=([A-Za-z0-9]+) ([A-Za-z0-9]+)(?![A-Za-z0-9]))")


def split_numbers(got, reference):
    """The reference's numbers of two digits or more that the reading holds only with a blank
    inside: a price, a date or a postal code a user copies broken. Returns (split, numbers)."""
    text, flat = spaced(got), squeeze(got)
    numbers = [n for n in NUMBER.findall(reference or "") if len(re.sub(r"\D", "", n)) >= 2]
    broken = [n for n in numbers if n not in text and n in flat]
    return broken, len(numbers)


def lost_gaps(got, reference):
    """Word gaps of the reference that the reading glued: 'Windows 11' read as 'Windows11'."""
    text = spaced(got)
    lost, pairs = [], 0
    for m in WORD_PAIR.finditer(reference or ""):
        a, b = m.group(1), m.group(2)
        pairs += 1
        if f"{a} {b}" not in text and f"{a}{b}" in text:
            lost.append(f"{a} {b}")
    return lost, pairs


def common_in_order(a, b):
    """How many items of b appear in a in the same order (longest common subsequence)."""
    row = [0] * (len(b) + 1)
    for x in a:
        diag = 0
        for j in range(1, len(b) + 1):
            up = row[j]
            row[j] = diag + 1 if x == b[j - 1] else max(row[j], row[j - 1])
            diag = up
    return row[len(b)]


def lines_exact(got, reference):
    """Code: the reference's lines found exactly, indentation included, in order."""
    ref = kept(reference).split("\n")
    return 100.0 * common_in_order(kept(got).split("\n"), ref) / len(ref)


def cells_exact(got, reference):
    """Tables: the reference's cells found in the same row and column of tab-separated rows."""
    rows = [l.split("\t") for l in kept(reference).split("\n")]
    read = [l.split("\t") for l in kept(got).split("\n")]
    ok = sum(1 for i, row in enumerate(rows) for j, cell in enumerate(row)
             if i < len(read) and j < len(read[i]) and read[i][j].strip() == cell)
    return 100.0 * ok / sum(len(r) for r in rows)


def lines_in_order(got, reference):
    """Columns: the reference's lines found whole (spaces aside) and in order."""
    ref = [squeeze(l) for l in kept(reference).split("\n")]
    return 100.0 * common_in_order([squeeze(l) for l in kept(got).split("\n")], ref) / len(ref)


def lines_placed(got, reference):
    """A whole screen: the reference's lines found in order, each whole (spaces aside) up to two
    misread characters, so that what is judged is where the lines went, not the reading."""
    ref = [squeeze(l) for l in kept(reference).split("\n")]
    read = [squeeze(l) for l in kept(got).split("\n")]
    # Each read line stands for the reference line it is nearest to, when that is near enough.
    named = []
    for line in read:
        best = min(range(len(ref)), key=lambda i: distance(line, ref[i]))
        named.append(best if distance(line, ref[best]) <= 2 else -1)
    return 100.0 * common_in_order(named, list(range(len(ref)))) / len(ref)


LAYOUT_SCORES = {"code": ("code lines exact", lines_exact, 90.0),
                 "table": ("table cells exact", cells_exact, 90.0),
                 "columns": ("column lines whole, in order", lines_in_order, 95.0)}
# Where spaces are text: English prose and code, scored with white space kept.
SPACED_CATEGORIES = ("web_en", "code", "layout_code", "layout_terminal")
TARGET_SPACED = 2.0
NEW_CATEGORIES = ("layout_code", "layout_terminal", "layout_table", "layout_columns", "exact",
                  "math", "controls", "trad_zh", "trad_ming12", "kana", "vertical",
                  "trad_screens", "kana_screens", "forms",
                  "conversations",
                  "web_layout", "layout_screen")
EXACT_LAYOUTS = {"layout_screen_00": ("screen of 3 columns, lines placed", lines_placed),
                 "layout_table_03": ("table of 4 columns, cells", cells_exact),
                 "layout_code_05": ("Python file, lines exact", lines_exact)}
# Read as the eye reads: within half a point of the peer and 1 % at most, lines whole and in
# order on 95 % at least.
ORDER_CATEGORIES = ("forms", "conversations", "web_layout")
TARGET_ORDER_CER, TARGET_ORDER_PEER, TARGET_ORDER_LINES = 1.0, 0.5, 95.0
# Measured and reported, outside the targets: scripts the model's dictionary barely covers.
MEASURED_ONLY = ("trad_zh", "trad_ming12", "kana", "vertical", "trad_screens", "kana_screens")


def read_lines(path):
    header, readings = {}, {}
    if not os.path.exists(path):
        return None, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line.startswith("{"):
                continue
            obj = json.loads(line)
            if obj.get("load"):
                header = obj
            elif "file" in obj:
                readings[obj["file"]] = obj
    return header, readings


def main():
    out = sys.argv[1]
    with open(os.path.join(out, "manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    engines = [("program", "program.jsonl"), ("cli", "cli.jsonl"), ("peer", "peer.jsonl")]
    loaded = {}
    for name, file in engines:
        header, readings = read_lines(os.path.join(out, file))
        if readings:
            loaded[name] = (header, readings)
    names = [n for n, _ in engines if n in loaded]

    # Per crop: CER and ms per engine.
    per = {n: {} for n in names}
    for entry in manifest:
        for n in names:
            r = loaded[n][1].get(entry["file"])
            if r is None:
                continue
            text = r.get("text", "")
            if n == "program" and text.strip() == NO_TEXT:
                text = ""
            per[n][entry["file"]] = (cer(text, entry["text"]), r.get("ms", 0.0), text)

    show = os.environ.get("BENCH_SHOW_TEXT") == "1"
    if show:
        for entry in manifest:
            print(f"--- {entry['file']} [{entry['category']}]")
            if entry.get("layout"):
                print("  reference:\n" + kept(entry["text"]))
            else:
                print(f"  reference: {squeeze(entry['text'])}")
            for n in names:
                if entry["file"] in per[n]:
                    c, ms, text = per[n][entry["file"]]
                    if entry.get("layout"):
                        print(f"  {n:9s} {c:5.1f}% {ms:6.0f}ms:\n" + kept(text))
                    else:
                        print(f"  {n:9s} {c:5.1f}% {ms:6.0f}ms: {squeeze(text)}")
        print()

    text_of = {e["file"]: e["text"] for e in manifest}
    categories = []
    for entry in manifest:
        if entry["category"] not in categories:
            categories.append(entry["category"])

    def stats(n, files):
        vals = [per[n][f] for f in files if f in per[n]]
        if not vals:
            return None, None
        return statistics.mean(v[0] for v in vals), statistics.median(v[1] for v in vals)

    head = f"{'category':12s} {'crops':>5s}"
    for n in names:
        head += f" {n + ' CER':>12s} {'median':>8s}"
    head += f" {'kept':>7s}  verdict (program: CER <= 4% and <= peer; kept: its CER with word spaces)"
    print(head)
    failures = []
    all_files = [e["file"] for e in manifest if e["category"] not in MEASURED_ONLY]
    earlier = [e["file"] for e in manifest if e["category"] not in NEW_CATEGORIES]
    for cat in categories + ["EARLIER", "OVERALL"]:
        if cat == "OVERALL":
            files = all_files
        elif cat == "EARLIER":
            files = earlier
        else:
            files = [e["file"] for e in manifest if e["category"] == cat]
        line = f"{cat:12s} {len(files):5d}"
        results = {}
        for n in names:
            c, m = stats(n, files)
            results[n] = (c, m)
            line += f" {c:11.2f}% {m:6.0f}ms" if c is not None else f" {'-':>12s} {'-':>8s}"
        pc = results.get("program", (None, None))[0]
        if "program" in names:
            vals = [cer_spaced(per["program"][f][2], text_of[f]) for f in files if f in per["program"]]
            line += f" {statistics.mean(vals):6.2f}%" if vals else f" {'-':>7s}"
        if pc is not None:
            if cat == "EARLIER":
                line += "  (the categories before the layout ones)"
            elif cat in MEASURED_ONLY and cat not in PICTURE_TARGETS:
                line += "  (measured only, not in OVERALL)"
            elif cat == "OVERALL":
                ok = pc <= TARGET_MEAN
                line += f"  mean {'OK' if ok else 'MISS'} (target <= {TARGET_MEAN}%)"
                if not ok:
                    failures.append(f"overall mean CER {pc:.2f}% > {TARGET_MEAN}%")
            else:
                verdicts = []
                target = PICTURE_TARGETS.get(cat, TARGET_CATEGORY)
                if pc > target:
                    verdicts.append(f"> {target:g}%")
                peer_c = results.get("peer", (None, None))[0]
                if cat in PICTURE_TARGETS:
                    if peer_c is not None and pc > peer_c + TARGET_ORDER_PEER:
                        verdicts.append("over half a point worse than peer")
                elif cat in ORDER_CATEGORIES:
                    if pc > TARGET_ORDER_CER:
                        verdicts.append(f"> {TARGET_ORDER_CER:.0f}%")
                    if peer_c is not None and pc > peer_c + TARGET_ORDER_PEER:
                        verdicts.append("over half a point worse than peer")
                elif peer_c is not None and pc > peer_c:
                    verdicts.append("worse than peer")
                line += "  " + ("OK" if not verdicts else "MISS: " + ", ".join(verdicts))
                if verdicts:
                    failures.append(f"{cat}: " + ", ".join(verdicts))
        print(line)

    # Layout: white space kept.
    def judged(label, entries, score, target):
        """One line: the mean score of each engine on `entries`, the program's against a
        target of at least `target`."""
        if not entries:
            return
        line = f"  {label:30s}"
        for n in names:
            vals = [score(loaded[n][1][e["file"]].get("text", ""), e["text"])
                    for e in entries if e["file"] in loaded[n][1]]
            if not vals:
                continue
            v = statistics.mean(vals)
            line += f" {n} {v:5.1f}%"
            if n == "program":
                ok = v >= target
                line += f" ({'OK' if ok else 'MISS'}, target >= {target:.0f}%)"
                if not ok:
                    failures.append(f"{label} {v:.1f}% < {target:.0f}%")
        print(line)

    print()
    print("layout, white space kept (higher is better for the scores, lower for CER):")
    for kind, (label, score, target) in LAYOUT_SCORES.items():
        judged(label, [e for e in manifest if e.get("layout") == kind], score, target)
    spaced = [e for e in manifest if e["category"] in SPACED_CATEGORIES]
    if spaced:
        line = f"  {'English and code, CER kept':30s}"
        for n in names:
            vals = [cer_kept(per[n][e["file"]][2], e["text"]) for e in spaced if e["file"] in per[n]]
            if not vals:
                continue
            v = statistics.mean(vals)
            line += f" {n} {v:5.2f}%"
            if n == "program":
                ok = v <= TARGET_SPACED
                line += f" ({'OK' if ok else 'MISS'}, target <= {TARGET_SPACED:.0f}%)"
                if not ok:
                    failures.append(f"English and code with spaces kept {v:.2f}% > {TARGET_SPACED:.0f}%")
        print(line)
    for cat in ORDER_CATEGORIES:
        judged(f"{cat}: lines whole, in order", [e for e in manifest if e["category"] == cat],
               lines_in_order, TARGET_ORDER_LINES)

    # Whole layouts that must come back exactly: a screen of three columns, a table of four,
    # a Python file with its __main__ block.
    for prefix, (label, score) in EXACT_LAYOUTS.items():
        judged(label, [e for e in manifest if os.path.basename(e["file"]).startswith(prefix)],
               score, 100.0)

    # Spaces a user copies, in every category: numbers broken by a blank, word gaps glued.
    print()
    print("white space kept, every category:")
    for n in names:
        broken, numbers, lost, pairs = [], 0, [], 0
        for e in manifest:
            if e["file"] not in per[n]:
                continue
            b, count = split_numbers(per[n][e["file"]][2], e["text"])
            broken += b
            numbers += count
            g, count = lost_gaps(per[n][e["file"]][2], e["text"])
            lost += g
            pairs += count
        line = (f"  {n:8s} numbers split {len(broken)} of {numbers}, word gaps lost {len(lost)} "
                f"of {pairs}")
        if n == "program":
            ok = not broken and not lost
            line += f" ({'OK' if ok else 'MISS'}, target none)"
            if broken:
                line += "\n    split: " + ", ".join(broken)
                failures.append(f"{len(broken)} numbers split by a space")
            if lost:
                line += "\n    glued: " + ", ".join(lost)
                failures.append(f"{len(lost)} word gaps lost")
        print(line)

    print()
    # Times over the crops that count in OVERALL, as before the writings read with their own
    # data (whose lines take longer) joined the set.
    timed = {e["file"] for e in manifest if e["category"] not in MEASURED_ONLY}

    def median_ms(readings):
        return statistics.median(ms for f, ms in readings if f in timed)

    if "program" in names and "peer" in names:
        pm = median_ms((f, v[1]) for f, v in per["program"].items())
        qm = median_ms((f, v[1]) for f, v in per["peer"].items())
        ratio = pm / qm if qm else float("inf")
        ok = ratio <= TARGET_RATIO
        print(f"median time per crop: program {pm:.0f} ms, peer {qm:.0f} ms, ratio {ratio:.2f} "
              f"({'OK' if ok else 'MISS'}, target <= {TARGET_RATIO})")
        if not ok:
            failures.append(f"time ratio {ratio:.2f} > {TARGET_RATIO}")
    elif "program" in names:
        print("median time ratio to the peer: not available (the peer did not run)")
    peer_default = read_lines(os.path.join(out, "peer_default.jsonl"))
    if "program" in names and peer_default[1]:
        pm = median_ms((f, v[1]) for f, v in per["program"].items())
        dm = median_ms((f, r.get("ms", 0.0)) for f, r in peer_default[1].items())
        ratio = pm / dm if dm else float("inf")
        ok = ratio <= TARGET_RATIO_DEFAULT_THREADS
        print(f"median time per crop against the peer at its default threads: program {pm:.0f} ms, "
              f"peer {dm:.0f} ms, ratio {ratio:.2f} "
              f"({'OK' if ok else 'MISS'}, target <= {TARGET_RATIO_DEFAULT_THREADS})")
        if not ok:
            failures.append(f"time ratio at the peer's default threads {ratio:.2f} > "
                            f"{TARGET_RATIO_DEFAULT_THREADS}")
    if "program" in names:
        h = loaded["program"][0]
        first = h.get("first_ms", float("nan"))
        rss = h.get("rss_loaded_kib", 0) / 1024
        before = h.get("rss_before_kib", 0) / 1024
        print(f"program first recognition (engine load), 700x100 region: {first:.0f} ms "
              f"({'OK' if first <= TARGET_FIRST_MS else 'MISS'}, target <= {TARGET_FIRST_MS} ms)")
        print(f"program resident memory after loading: {rss:.1f} MB (+{rss - before:.1f} MB for the "
              f"engine; {'OK' if rss <= TARGET_RSS_MB else 'MISS'}, target <= {TARGET_RSS_MB} MB)")
        if first > TARGET_FIRST_MS:
            failures.append(f"first recognition {first:.0f} ms > {TARGET_FIRST_MS} ms")
        if rss > TARGET_RSS_MB:
            failures.append(f"memory {rss:.1f} MB > {TARGET_RSS_MB} MB")
    if "peer" in names:
        h = loaded["peer"][0]
        print(f"peer: model load {h.get('load_ms', float('nan')):.0f} ms, first crop "
              f"{h.get('first_ms', float('nan')):.0f} ms, resident memory "
              f"{h.get('rss_loaded_kib', 0) / 1024:.1f} MB, threads {json.dumps(h.get('threads'))}")
    print()
    print("targets missed: " + ("; ".join(failures) if failures else "none"))


if __name__ == "__main__":
    main()
