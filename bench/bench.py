"""Runs Halvane and its peers' programs on the same files, checks that their results agree, and prints a table."""

import os
import shutil
import socket
import subprocess
import sys
import time
from contextlib import contextmanager
from pathlib import Path
from statistics import median

import numpy
import pydicom

import inputs

PROGRAMS = Path(sys.argv[1])
WORK = Path(os.environ["HALVANE_RUN"]) / "bench"
ROUNDS = int(os.environ.get("ROUNDS", 5))
FRAMES = 200
SERIES = 400

IMPLICIT = "1.2.840.10008.1.2"
EXPLICIT = "1.2.840.10008.1.2.1"
BASELINE = "1.2.840.10008.1.2.4.50"
LOSSLESS = "1.2.840.10008.1.2.4.70"
RLE = "1.2.840.10008.1.2.5"


def run(*command):
    return subprocess.run(list(map(str, command)), check=True, stdout=subprocess.PIPE, text=True).stdout


def seconds(*command):
    start = time.perf_counter()
    run(*command)
    return time.perf_counter() - start


def wine(program, *arguments):
    return [os.environ["WINE"], PROGRAMS / program, *(f"Z:{a}" if isinstance(a, Path) else str(a) for a in arguments)]


def medians(output):
    """Of each column of the lines that one of our programs has printed."""
    return [median(column) for column in zip(*(map(float, line.split()) for line in output.splitlines()))]


def row(work, ours, other, result):
    print(f"| {work} | {ours} | {other} | {result} |", flush=True)


def milliseconds(duration):
    return f"{duration * 1000:.{2 if duration < 0.01 else 0}f} ms"


def convert(source, syntax):
    """Our output, the median time and the memory taken, in bytes."""
    target = WORK / "ours.dcm"
    return target, *medians(run(*wine("bench_host.exe", "convert", source, target, syntax, ROUNDS)))


def pixels(path):
    data_set = pydicom.dcmread(path)
    if data_set.file_meta.TransferSyntaxUID.is_compressed:
        run("dcmdrle" if data_set.file_meta.TransferSyntaxUID == RLE else "dcmdjpeg", path, WORK / "decoded.dcm")
        return pixels(WORK / "decoded.dcm")
    first_frames = numpy.frombuffer(data_set.PixelData, numpy.uint8).reshape(FRAMES, -1)
    if data_set.PhotometricInterpretation == "YBR_FULL":
        return pydicom.pixel_data_handlers.convert_color_space(first_frames[::20].reshape(-1, 1, 3), "YBR_FULL", "RGB")
    return first_frames[::20].reshape(-1, 1, 3) if data_set.SamplesPerPixel == 3 else first_frames


def same_pixels(ours, theirs):
    return numpy.array_equal(pixels(ours), pixels(theirs))


def similar_pixels(ours, theirs):
    return numpy.abs(pixels(ours).astype(numpy.int16) - pixels(theirs)).mean() < 3


def same_elements(ours, theirs):
    return pydicom.dcmread(ours) == pydicom.dcmread(theirs)


def compare(work, source, syntax, dcmtk, gdcm, agree):
    """Returns DCMTK's output, for a later row to decode, and the memory that we took."""
    ours, duration, memory = convert(source, syntax)
    durations = {}
    for peer, command in (("GDCM", ["gdcmconv", *gdcm]), ("DCMTK", dcmtk)):
        theirs = WORK / f"{peer}-{syntax}.dcm"
        rounds = []
        for _ in range(ROUNDS):
            theirs.unlink(missing_ok=True)
            rounds.append(seconds(*command, source, theirs))
        durations[peer] = median(rounds)
    if not agree(ours, theirs):
        sys.exit(f"{work}: Halvane's output differs from DCMTK's")
    row(work, milliseconds(duration), ", ".join(f"{peer} {milliseconds(d)}" for peer, d in sorted(durations.items())),
        f"{min(durations.values()) / duration:.1f} times as fast")
    return theirs, memory


def conversions():
    grey = inputs.save(inputs.grey(FRAMES), WORK / "grey.dcm")
    compare("12-bit grey, native rewrite", grey, IMPLICIT, ["dcmconv", "+ti"], ["--raw", "--implicit"], same_pixels)
    memory = []
    for name, syntax, encode, decode, option in (("RLE", RLE, "dcmcrle", "dcmdrle", "--rle"),
                                                 ("lossless JPEG", LOSSLESS, "dcmcjpeg", "dcmdjpeg", "--jpeg")):
        coded, encoding = compare(f"12-bit grey, {name} encode", grey, syntax, [encode], [option], same_pixels)
        _, decoding = compare(f"12-bit grey, {name} decode", coded, EXPLICIT, [decode], ["--raw"], same_pixels)
        memory += [encoding, decoding]

    colour = inputs.save(inputs.colour(FRAMES), WORK / "colour.dcm")
    coded, encoding = compare("RGB, baseline JPEG encode", colour, BASELINE, ["dcmcjpeg", "+eb", "+q", "95"],
                              ["--jpeg", "--lossy", "-q", "95"], similar_pixels)
    _, decoding = compare("RGB, baseline JPEG decode", coded, EXPLICIT, ["dcmdjpeg"], ["--raw"], similar_pixels)
    row("memory while transcoding, beyond mapped files", f"{max(*memory, encoding, decoding) / 2**20:.1f} MB", "", "")

    plan = inputs.save(inputs.plan(46, 180), WORK / "plan.dcm")
    compare(f"{plan.stat().st_size / 1e6:.1f} MB RT plan, explicit to implicit VR", plan, IMPLICIT, ["dcmconv", "+ti"],
            ["--implicit"], same_elements)


def free_port():
    with socket.create_server(("127.0.0.1", 0)) as listener:
        return listener.getsockname()[1]


@contextmanager
def storage_server(command):
    """Runs `command(port, folder)`, and checks afterwards that the series has arrived in the folder."""
    port, folder = free_port(), WORK / "received"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir()
    with subprocess.Popen(list(map(str, command(port, folder))), stdout=subprocess.DEVNULL) as server:
        try:
            while subprocess.run(["echoscu", "127.0.0.1", str(port)], capture_output=True).returncode != 0:
                if server.poll() is not None:
                    sys.exit("a storage server did not start")
            yield port
        finally:
            server.kill()
    expected = pydicom.dcmread(WORK / "series" / "0000.dcm").PixelData
    if sum(pydicom.dcmread(path).PixelData == expected for path in folder.iterdir()) != SERIES:
        sys.exit("the series did not arrive whole")


def network():
    series = inputs.save_series(WORK / "series", SERIES)

    def transfer(send, receive):
        rounds = []
        for _ in range(ROUNDS):
            with storage_server(receive) as port:
                rounds.append(send(port))
        return median(rounds)

    def storescu(port):
        return seconds("storescu", "127.0.0.1", port, *sorted(series.iterdir()))

    def storescp(port, folder):
        return ["storescp", "--output-directory", folder, port]

    def our_sender(port):
        return float(run(*wine("bench_host.exe", "send", port, series)))

    def our_receiver(port, folder):
        return wine("bench_host.exe", "receive", port, folder)

    theirs = transfer(storescu, storescp)
    for role, ours in (("sender", transfer(our_sender, storescp)), ("receiver", transfer(storescu, our_receiver))):
        row(f"{SERIES} images of 512 KB, as {role}", milliseconds(ours), f"storescu to storescp {milliseconds(theirs)}",
            f"{ours / theirs:.2f} times the time")


def windowing():
    image = inputs.save(inputs.grey(1, side=2048, bits=16), WORK / "large.dcm")
    ours, copying = medians(run(*wine("bench_rewindow.exe", image, 200)))
    row("re-windowing 2048 x 2048 at 16 bits", milliseconds(ours), f"memcpy {milliseconds(copying)}",
        f"{ours / copying:.1f} times the time")


def scaling():
    for what, make, count, syntax in (("elements", inputs.flat, 20000, IMPLICIT),
                                      ("items", lambda count: inputs.plan(4, count), 500, IMPLICIT),
                                      ("frames", lambda count: inputs.grey(count, side=128), 200, RLE)):
        small, large = (convert(inputs.save(make(n), WORK / "scaled.dcm"), syntax)[1] for n in (count, 10 * count))
        row(f"ten times the {what}", milliseconds(large), f"from {milliseconds(small)}",
            f"{large / small:.1f} times the time")


def main():
    groups = {group.__name__: group for group in (conversions, network, windowing, scaling)}
    chosen = sys.argv[2:] or list(groups)
    if not set(chosen) <= set(groups):
        sys.exit(f"choose from: {', '.join(groups)}")
    os.environ["TCP_NODELAY"] = "1"
    WORK.mkdir()
    print(f"Medians of {ROUNDS} rounds; images have {FRAMES} frames of 512 x 512. Halvane is timed from ReadFile to the")
    print("end of WriteFile, without Wine's start-up; its peers as whole programs.\n")
    row("work", "Halvane", "compared with", "result")
    row("---", "---", "---", "---")
    for name in chosen:
        groups[name]()


main()
