"""The cycle as an H.264 movie every player opens and as an Ogg Theora movie, and a run without ffmpeg.

Run with pvpython:

    pvpython tests/demo/check_mp4.py played DEMO_OUTPUT --frames N
    pvpython tests/demo/check_mp4.py without-ffmpeg SCRATCH --plugin .../Dilatrix.so --pvbatch PVBATCH

played: the demo's cycle.mp4 must be H.264 in yuv420p (what browsers,
slide programs and chat tools play), its cycle.ogv Theora in yuv444p, each
of the pictures' size, one movie frame per picture at the cycle's frame
rate, and their frames must show the pictures: the second and the one at
the cycle's extreme, decoded, differ from their pictures by no more than
lossy coding does, less than from the frames beside them. frames.json
names the movies.

without-ffmpeg: where ffmpeg is missing the demo says so in one line, makes
everything else (the Ogg Theora movie by VTK's writer), passes its checks
and exits 0; frames.json names no MP4 movie.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "animation"))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import process_control  # noqa: E402
from cycle_checks import frame_name, read_colours  # noqa: E402

DEMO = os.path.join(ROOT, "demo", "dilatrix_demo.py")
HEADLESS = os.path.join(ROOT, "animation", "run_headless.py")
# Mean grey-level difference of a decoded movie frame from its picture that
# lossy coding may leave (about 1 on the demo's plate for H.264, 0.5 for
# Theora); the next frame of the cycle differs by 3 to 10.
MEAN_DIFFERENCE = 2.0
RUN_TIMEOUT = 180
FRAMES = 4


def probe(movie):
    """ffprobe's facts of the movie's video stream."""
    result = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                             "stream=codec_name,pix_fmt,width,height,nb_read_frames,r_frame_rate",
                             "-of", "json", movie], capture_output=True, text=True, check=True)
    return json.loads(result.stdout)["streams"][0]


def decoded_frame(movie, index, target):
    """Movie frame `index` decoded into the PNG `target`, read back."""
    subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-i", movie, "-vf", "select=eq(n\\,%d)" % index,
                    "-frames:v", "1", target], capture_output=True, check=True)
    return read_colours(target)


# The movies ffmpeg makes: (file, frames.json's key, codec, pixel format).
# Browsers, slide programs and chat tools play H.264 in yuv420p; the Ogg
# Theora movie keeps the colour planes whole, as VTK's writer does.
MOVIES = (("cycle.mp4", "mp4_movie", "h264", "yuv420p"), ("cycle.ogv", "movie", "theora", "yuv444p"))


def played(arguments):
    folder = os.path.abspath(arguments.folder)
    failures = []
    with open(os.path.join(folder, "frames.json")) as stream:
        facts = json.load(stream)
    for name, key, codec, pixels in MOVIES:
        movie = os.path.join(folder, name)
        if facts.get(key) != name:
            failures.append("frames.json names %r as %s, not %r" % (facts.get(key), key, name))
        if not os.path.isfile(movie):
            failures.append("no %s in %s" % (name, folder))
            continue
        stream = probe(movie)
        picture = read_colours(os.path.join(folder, frame_name(0)))
        expected = {"codec_name": codec, "pix_fmt": pixels, "width": picture.shape[1],
                    "height": picture.shape[0], "nb_read_frames": str(arguments.frames),
                    "r_frame_rate": "%d/1" % facts["frames_per_second"]}
        for entry, value in expected.items():
            if stream.get(entry) != value:
                failures.append("%s: %s is %r, not %r" % (name, entry, stream.get(entry), value))
        scratch = os.path.join(folder, ".decoded.png")
        try:
            for index in (1, arguments.frames // 4):
                shown = decoded_frame(movie, index, scratch)
                drawn = read_colours(os.path.join(folder, frame_name(index)))
                if shown is None or drawn is None or shown.shape != drawn.shape:
                    failures.append("%s: movie frame %d decodes as %s, %s as %s" % (
                        name, index, None if shown is None else shown.shape[1::-1], frame_name(index),
                        None if drawn is None else drawn.shape[1::-1]))
                    continue
                difference = abs(shown - drawn).mean()
                if difference > MEAN_DIFFERENCE:
                    failures.append("%s: movie frame %d differs from %s by %.2f grey levels on average (at most %g)"
                                    % (name, index, frame_name(index), difference, MEAN_DIFFERENCE))
        finally:
            if os.path.exists(scratch):
                os.remove(scratch)
    return failures, "cycle.mp4 (H.264, yuv420p) and cycle.ogv (Theora, yuv444p): %d frames each showing the " \
        "pictures" % arguments.frames


def path_without(program, scratch):
    """A folder of links to every program on PATH but `program`."""
    folder = os.path.join(scratch, "bin")
    os.makedirs(folder)
    for directory in os.environ.get("PATH", "").split(os.pathsep):
        if not os.path.isdir(directory):
            continue
        for name in os.listdir(directory):
            link = os.path.join(folder, name)
            if name != program and not os.path.lexists(link) and os.access(os.path.join(directory, name), os.X_OK):
                os.symlink(os.path.join(directory, name), link)
    return folder


def without_ffmpeg(arguments):
    scratch = os.path.abspath(arguments.folder)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    environment = dict(os.environ, PATH=path_without("ffmpeg", scratch))
    output = os.path.join(scratch, "output")
    status, text = process_control.run_to_end(["python3", HEADLESS, arguments.pvbatch, DEMO, "--plugin",
                                               arguments.plugin, "--frames", str(FRAMES), "--output", output],
                                              RUN_TIMEOUT, environment)
    lines = text.splitlines()
    failures = []
    said = [line for line in lines if "ffmpeg not found" in line]
    if status != 0:
        failures.append("the demo exited with status %s" % status)
    if len(said) != 1:
        failures.append("%d lines say that ffmpeg is missing, not one" % len(said))
    for name in ("cycle.ogv", "cycle.gif", "frames.json", frame_name(FRAMES - 1)):
        if not os.path.isfile(os.path.join(output, name)):
            failures.append("%s was not made" % name)
    if os.path.exists(os.path.join(output, "cycle.mp4")):
        failures.append("a cycle.mp4 was made without ffmpeg")
    if os.path.isfile(os.path.join(output, "frames.json")):
        with open(os.path.join(output, "frames.json")) as stream:
            if json.load(stream).get("mp4_movie") is not None:
                failures.append("frames.json names an MP4 movie")
    if failures:
        failures.append("the demo's output:\n  " + "\n  ".join(lines[-12:]))
    return failures, "without ffmpeg: %s; the rest made and checked, exit 0" % (said[0].strip() if said else "")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=["played", "without-ffmpeg"])
    parser.add_argument("folder")
    parser.add_argument("--frames", type=int, default=FRAMES)
    parser.add_argument("--plugin")
    parser.add_argument("--pvbatch")
    arguments = parser.parse_args()
    failures, summary = (played if arguments.case == "played" else without_ffmpeg)(arguments)
    for failure in failures:
        print("FAIL " + failure)
    if not failures:
        print("ok   " + summary)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
