"""Lists the values that pydicom reads, for values_test.cpp.

    pydicom_values.py OUTPUT SAMPLES [COPIES]

Lists every file under SAMPLES or, when COPIES is given, the rewritten samples in its subfolders. A file is the line
"file <name>" and then a line "<path> <VR> <value>" for each element, with tabs between the fields. Values are in hex:
text as UTF-8, dates and times as YYYYMMDDHHMMSS, numbers as their little-endian bytes.
"""

import pathlib
import struct
import sys
import warnings

import pydicom
from pydicom.dataelem import RawDataElement
from pydicom.multival import MultiValue
from pydicom.valuerep import DA, DT, TM

NUMBERS = {"US": "H", "SS": "h", "UL": "I", "SL": "i", "FL": "f", "FD": "d"}
WORD_SIZES = {"OB": 1, "UN": 1, "OW": 2, "OF": 4, "OL": 4, "OD": 8}
DATES = {"DA": (DA, "%Y%m%d000000"), "DT": (DT, "%Y%m%d%H%M%S"), "TM": (TM, "18991230%H%M%S")}


def date_text(vr, text):
    parse, form = DATES[vr]
    try:
        return parse(text.replace(":", "")).strftime(form)
    except ValueError:
        return text


def little_endian(data, size):
    return b"".join(data[i : i + size][::-1] for i in range(0, len(data), size))


def frames(data_set, data):
    """Native Pixel Data as a host sees them: whole frames, with a byte at least for each sample of each pixel."""
    bits = data_set.get("BitsAllocated", 8)
    if bits == 1:
        data = bytes(byte >> bit & 1 for byte in data for bit in range(8))
    if data_set.get("PhotometricInterpretation") == "YBR_FULL_422":
        data = bytes(data[pair + each] for pair in range(0, len(data), 4) for each in (0, 2, 3, 1, 2, 3))
    count = str(data_set.get("NumberOfFrames", 1))
    samples = data_set.get("Rows", 0) * data_set.get("Columns", 0) * data_set.get("SamplesPerPixel", 1)
    return data[: samples * ((bits + 7) // 8) * (int(count) if count.isdigit() else 1)]


def value_bytes(element, big_endian):
    vr, value = element.VR, element.value
    if element.is_empty or element.is_undefined_length:
        return b""
    if isinstance(value, bytes):
        value += b"\0" * (len(value) % 2)  # binary values are padded with NUL (PS3.5 6.2)
        return little_endian(value, WORD_SIZES[vr]) if big_endian else value
    values = list(value) if isinstance(value, (MultiValue, list)) else [value]
    if vr in NUMBERS:
        return struct.pack(f"<{len(values)}{NUMBERS[vr]}", *values)
    if vr == "AT":
        return b"".join(struct.pack("<HH", tag.group, tag.element) for tag in values)
    text = "\\".join(str(each).strip() for each in values)
    return (date_text(vr, text) if vr in DATES else text).encode()


def elements(data_set, original, big_endian, prefix=""):
    for tag in sorted(data_set.keys()):
        counterpart = original.get(tag) if original is not None else None
        raw = data_set.get_item(tag)
        # Implicit VR leaves a private element without its VR, which only the original can supply.
        if tag.is_private and counterpart is not None and isinstance(raw, RawDataElement) and raw.VR is None:
            data_set[tag] = raw._replace(VR=counterpart.VR)
        element = data_set[tag]
        path = f"{prefix}{tag:08X}"
        if element.VR != "SQ":
            value = value_bytes(element, big_endian)
            yield path, element.VR[:2], frames(data_set, value) if element.keyword == "PixelData" else value
            continue
        yield path, "SQ", struct.pack("<I", len(element.value))
        for index, item in enumerate(element.value):
            original_item = counterpart.value[index] if counterpart is not None else None
            yield from elements(item, original_item, big_endian, f"{path}/{index + 1}/")


def read(path):
    return pydicom.dcmread(path, force=True)


def list_file(output, name, path, original=None):
    print("file", name, sep="\t", file=output)
    try:
        data_set = read(path)
        for key, vr, value in elements(data_set, original and read(original), not data_set.is_little_endian):
            print(key, vr, value.hex(), sep="\t", file=output)
    except Exception as error:  # the test decides which files have to be readable
        print("error", type(error).__name__, "", sep="\t", file=output)


def main(output_path, samples, copies=None):
    warnings.simplefilter("ignore")
    pydicom.datadict.private_dictionaries.clear()
    pydicom.filereader.DicomDir = lambda file, data, *arguments: pydicom.FileDataset(file, data, *arguments)
    folder = pathlib.Path(copies or samples)
    with open(output_path, "w", encoding="utf-8") as output:
        for path in sorted(each for each in folder.rglob("*") if each.is_file()):
            name = path.relative_to(folder)
            list_file(output, name, path, copies and pathlib.Path(samples, *name.parts[1:]))


if __name__ == "__main__":
    main(*sys.argv[1:])
