#!/usr/bin/env python3
"""Summarises a soak CSV: the memory curve per sample, the growth after the first five minutes, whether any
count rises steadily, and the frame times of the first and the last ten minutes. With --plot PNG it also
draws resident memory and heap in use over time with gnuplot.

    bench/soak/summarize.py soak.csv [--plot soak.png] [--title TEXT]
"""
import argparse
import csv
import os
import statistics
import subprocess
import sys
import tempfile

COUNTS = ["heap_mapped_kb", "heap_free_kb", "rss_anon_kb", "rss_file_kb", "jit_kb", "open_files", "gl_textures", "gl_buffers", "gl_programs", "gl_shaders", "gl_framebuffers",
          "gl_renderbuffers", "gl_vertex_arrays", "gl_samplers", "sound_buffers", "sound_sources",
          "sound_sources_in_use", "al_buffers", "game_objects", "recycled_blocks", "ai_events", "sound_banks",
          "one_shot_sources", "sdl_events", "res_released", "res_memory_kb"]


def read_rows(path):
    with open(path, newline="") as f:
        return [row for row in csv.DictReader(f)]


def steady_rise(values):
    """A count rises steadily when its later half sits above its earlier half and its last third is its
    highest: a plateau reached early is not a rise."""
    if len(values) < 6:
        return False
    half = len(values) // 2
    third = len(values) // 3
    return (statistics.mean(values[half:]) > statistics.mean(values[:half]) and
            min(values[-third:]) > max(values[:third]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("csv")
    parser.add_argument("--plot")
    parser.add_argument("--title", default="soak")
    args = parser.parse_args()
    rows = read_rows(args.csv)
    if not rows:
        print("no rows")
        return 1
    t = [float(r["elapsed_s"]) for r in rows]
    rss = [int(r["rss_kb"]) for r in rows]
    heap = [int(r["heap_kb"]) for r in rows]

    has_free = "heap_free_kb" in rows[0]
    has_cpu = "frame_cpu_median_ms" in rows[0]
    print(f"{'min':>6} {'rss MB':>9} {'heap MB':>9}" + (f" {'free MB':>8}" if has_free else "") +
          f" {'files':>5} {'gl':>5} {'snd':>4} {'objs':>5} {'med ms':>7} {'p99 ms':>7}" +
          (f" {'cpu med':>7} {'cpu p99':>7}" if has_cpu else "") + "  area")
    for r in rows:
        gl = sum(int(r[k]) for k in COUNTS if k.startswith("gl_") and k in r)
        print(f"{float(r['elapsed_s']) / 60:6.1f} {int(r['rss_kb']) / 1024:9.2f} {int(r['heap_kb']) / 1024:9.2f}" +
              (f" {int(r['heap_free_kb']) / 1024:8.2f}" if has_free else "") +
              f" {r['open_files']:>5} {gl:5d} {r['sound_sources']:>4} {r['game_objects']:>5} "
              f"{float(r['frame_median_ms']):7.2f} {float(r['frame_p99_ms']):7.2f}" +
              (f" {float(r['frame_cpu_median_ms']):7.2f} {float(r['frame_cpu_p99_ms']):7.2f}" if has_cpu else "") +
              f"  {r['area']}")

    after5 = [i for i, v in enumerate(t) if v >= 300.0]
    if after5:
        i0 = after5[0]
        print(f"\nafter minute 5 (from {t[i0] / 60:.1f} min to {t[-1] / 60:.1f} min):")
        print(f"  resident memory: {rss[i0] / 1024:.2f} MB -> {rss[-1] / 1024:.2f} MB "
              f"(growth {(rss[-1] - rss[i0]) / 1024:+.2f} MB, peak {max(rss[i0:]) / 1024:.2f} MB)")
        print(f"  heap in use:     {heap[i0] / 1024:.2f} MB -> {heap[-1] / 1024:.2f} MB "
              f"(growth {(heap[-1] - heap[i0]) / 1024:+.2f} MB, peak {max(heap[i0:]) / 1024:.2f} MB)")
        # The heap differs by area (the fen holds less than the marsh, a flight less again), so growth is also
        # judged between rows of one area: the area of the first row after minute 5.
        area = rows[i0]["area"]
        same = [i for i in after5 if rows[i]["area"] == area]
        if len(same) > 1:
            print(f"  rows in {area} only ({len(same)}): "
                  f"resident {(rss[same[-1]] - rss[same[0]]) / 1024:+.2f} MB "
                  f"(range {min(rss[i] for i in same) / 1024:.2f}..{max(rss[i] for i in same) / 1024:.2f}), "
                  f"heap {(heap[same[-1]] - heap[same[0]]) / 1024:+.2f} MB "
                  f"(range {min(heap[i] for i in same) / 1024:.2f}..{max(heap[i] for i in same) / 1024:.2f})")
            # Single rows swing with where a sample falls between loads (freed memory the allocator keeps, then
            # reuses): the median of the first and the last ten rows of the area shows the trend under it.
            if len(same) >= 20:
                head = [same[k] for k in range(10)]
                tail = same[-10:]
                for name, values in (("resident", rss), ("heap", heap)):
                    a = statistics.median(values[i] for i in head) / 1024
                    b = statistics.median(values[i] for i in tail) / 1024
                    print(f"  {name} median of the first ten {area} rows {a:.2f} MB, of the last ten {b:.2f} MB "
                          f"({b - a:+.2f} MB)")
        for key in COUNTS:
            if key not in rows[0]:
                continue
            values = [int(r[key]) for r in rows[i0:]]
            flag = "RISES STEADILY" if steady_rise(values) else "flat or bounded"
            print(f"  {key:22s} {min(values):6d} .. {max(values):6d}  last {values[-1]:6d}  {flag}")

    # The rows carry per-interval medians and 99th percentiles: the first and the last ten minutes are
    # summarised by the median of the interval medians and the highest interval 99th percentile, each given
    # with its range over the intervals.
    def window(lo, hi):
        sel = [r for r in rows if lo <= float(r["elapsed_s"]) < hi and int(r["frames"]) > 0]
        return sel

    end = t[-1]
    first = window(0.001, 600.0)
    last = window(max(0.001, end - 600.0), end + 1.0)
    for name, sel in (("first ten minutes", first), ("last ten minutes", last)):
        if not sel:
            continue
        med = [float(r["frame_median_ms"]) for r in sel]
        p99 = [float(r["frame_p99_ms"]) for r in sel]
        print(f"\n{name}: {len(sel)} intervals; frame median {statistics.median(med):.2f} ms "
              f"(intervals {min(med):.2f}..{max(med):.2f}); p99 {statistics.median(p99):.2f} ms "
              f"(intervals {min(p99):.2f}..{max(p99):.2f})")
        if "frame_cpu_median_ms" in sel[0]:
            cmed = [float(r["frame_cpu_median_ms"]) for r in sel]
            cp99 = [float(r["frame_cpu_p99_ms"]) for r in sel]
            print(f"  CPU time per frame: median {statistics.median(cmed):.2f} ms "
                  f"(intervals {min(cmed):.2f}..{max(cmed):.2f}); p99 {statistics.median(cp99):.2f} ms "
                  f"(intervals {min(cp99):.2f}..{max(cp99):.2f})")

    last_row = rows[-1]
    print("\nactions: " + ", ".join(f"{k} {last_row[k]}" for k in
                                    ("walks", "fights", "style_switches", "screens", "travels", "talks",
                                     "flights", "saves", "loads", "recoveries")))

    if args.plot:
        with tempfile.NamedTemporaryFile("w", suffix=".dat", delete=False) as data:
            for r in rows:
                data.write(f"{float(r['elapsed_s']) / 60:.3f} {int(r['rss_kb']) / 1024:.3f} "
                           f"{int(r['heap_kb']) / 1024:.3f} {float(r['frame_median_ms']):.3f} "
                           f"{float(r['frame_p99_ms']):.3f} {int(r.get('heap_free_kb', 0)) / 1024:.3f} "
                           f"{float(r.get('frame_cpu_median_ms', 0)):.3f} {float(r.get('frame_cpu_p99_ms', 0)):.3f}\n")
            name = data.name
        script = f"""
set terminal pngcairo size 1000,700 font ",10"
set output "{args.plot}"
set multiplot layout 2,1 title "{args.title}"
set xlabel "minutes"
set ylabel "MB"
set key top left
set grid
plot "{name}" using 1:2 with linespoints title "resident memory", \\
     "{name}" using 1:3 with linespoints title "heap in use", \\
     "{name}" using 1:6 with linespoints title "freed, kept by the allocator"
set ylabel "ms"
plot "{name}" using 1:4 with linespoints title "frame median (wall)", \\
     "{name}" using 1:5 with linespoints title "frame p99 (wall)", \\
     "{name}" using 1:7 with linespoints title "frame median (main-thread CPU)", \\
     "{name}" using 1:8 with linespoints title "frame p99 (main-thread CPU)"
unset multiplot
"""
        try:
            subprocess.run(["gnuplot"], input=script, text=True, check=True)
        except (OSError, subprocess.CalledProcessError) as error:
            # Without the cairo terminal gnuplot still draws PNGs with its plain one.
            script = script.replace('pngcairo size 1000,700 font ",10"', "png size 1000,700")
            subprocess.run(["gnuplot"], input=script, text=True, check=True)
        finally:
            os.unlink(name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
