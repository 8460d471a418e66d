"""Makes the benchmark's input files: the texture of real images, tiled and with a little noise."""

import copy
from pathlib import Path

import numpy
import pydicom
from pydicom.dataset import Dataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

SAMPLES = Path(pydicom.__file__).parent / "data" / "test_files"
MULTI_FRAME_GREY = "1.2.840.10008.5.1.4.1.1.7.3"
MULTI_FRAME_COLOUR = "1.2.840.10008.5.1.4.1.1.7.4"

random = numpy.random.default_rng(1)


def sample(name):
    data_set = pydicom.dcmread(SAMPLES / name)
    data_set.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    data_set.is_implicit_VR = False
    data_set.is_little_endian = True
    return data_set


def noisy_tiles(texture, side, frames, maximum):
    repeats = (-(-side // texture.shape[0]), -(-side // texture.shape[1])) + (1,) * (texture.ndim - 2)
    tiled = numpy.tile(texture, repeats)[:side, :side].astype(numpy.int32)
    noise = random.integers(-2, 3, (frames, *tiled.shape), dtype=numpy.int8)
    return (tiled + noise).clip(0, maximum).astype(numpy.uint8 if maximum < 256 else numpy.uint16)


def image(pixels, bits, sop_class):
    data_set = sample("CT_small.dcm")
    for keyword in ("PixelPaddingValue", "RescaleSlope", "RescaleIntercept"):
        delattr(data_set, keyword)
    frames, data_set.Rows, data_set.Columns = pixels.shape[:3]
    if frames > 1:
        data_set.NumberOfFrames = frames
        data_set.SOPClassUID = sop_class
    if pixels.ndim == 4:
        data_set.SamplesPerPixel, data_set.PlanarConfiguration = 3, 0
        data_set.PhotometricInterpretation = "RGB"
    data_set.BitsAllocated, data_set.BitsStored, data_set.HighBit = 8 * pixels.itemsize, bits, bits - 1
    data_set.PixelRepresentation = 0
    data_set.PixelData = pixels.tobytes()
    return data_set


def grey(frames, side=512, bits=12):
    texture = sample("CT_small.dcm").pixel_array.astype(numpy.int32) << (bits - 12)
    return image(noisy_tiles(texture, side, frames, 2**bits - 1), bits, MULTI_FRAME_GREY)


def colour(frames):
    texture = pydicom.dcmread(SAMPLES / "ExplVR_BigEnd.dcm").pixel_array
    return image(noisy_tiles(texture, 512, frames, 255), 8, MULTI_FRAME_COLOUR)


def plan(beams, control_points):
    """A radiotherapy plan of about 580 bytes for each control point."""
    data_set = sample("rtplan.dcm")
    beam = copy.deepcopy(data_set.BeamSequence[0])
    beam.ControlPointSequence = [beam.ControlPointSequence[0]] * control_points
    data_set.BeamSequence = [beam] * beams
    return data_set


def flat(elements):
    data_set = sample("rtplan.dcm")
    for index in range(elements):
        group, element = divmod(index, 0xF000)
        data_set.add_new((0x4001 + 2 * group, 0x1000 + element), "LO", "A private value")
    return data_set


def save(data_set: Dataset, path):
    data_set.save_as(path, write_like_original=False)
    return path


def save_series(folder, count):
    folder.mkdir()
    data_set = grey(1)
    for index in range(count):
        data_set.SOPInstanceUID = generate_uid()
        save(data_set, folder / f"{index:04}.dcm")
    return folder
