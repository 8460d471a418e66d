"""Usage: make_seeds.py images|states <folder>

Adds to pydicom's samples what they lack. `states` extends the presentation states that the folder holds.
Sequences have undefined lengths, so that a value within them can change its size.
"""
import pathlib
import sys

import pydicom
from pydicom.data import get_testdata_file

folder = pathlib.Path(sys.argv[2])
ramp = b''.join((i * 257).to_bytes(2, 'little') for i in range(256))


def item(**values):
    result = pydicom.Dataset()
    result.update(values)
    return result


def lut():
    result = item()
    result.add_new('LUTDescriptor', 'US', [256, 0, 16])
    result.add_new('LUTData', 'OW', ramp)
    return result


def overlay(data, group, size):
    for element, vr, value in [(0x10, 'US', size), (0x11, 'US', size), (0x15, 'IS', 1), (0x40, 'CS', 'G'),
                               (0x50, 'SS', [2, 3]), (0x51, 'US', 1), (0x100, 'US', 1), (0x102, 'US', 0),
                               (0x1001, 'CS', 'LAYER'), (0x3000, 'OW', ramp[:size * size // 8])]:
        data.add_new((group, element), vr, value)


def overlays(data):
    overlay(data, 0x6000, 32)
    overlay(data, 0x6002, 64)
    del data[0x60023000]
    data[0x60020100].value = 16
    data[0x60020102].value = 15


def shutters(data):
    data.update(item(ShutterShape=['RECTANGULAR', 'CIRCULAR', 'POLYGONAL'], ShutterLeftVerticalEdge=2,
                     ShutterRightVerticalEdge=60, ShutterUpperHorizontalEdge=3, ShutterLowerHorizontalEdge=61,
                     CenterOfCircularShutter=[30, 30], RadiusOfCircularShutter=28, ShutterPresentationValue=100,
                     VerticesOfThePolygonalShutter=[1, 1, 5, 60, 60, 50]))


def bitmap_shutter(data):
    overlay(data, 0x6004, 64)
    data.update(item(ShutterShape='BITMAP', ShutterOverlayGroup=0x6004, ShutterPresentationValue=0))


def tables(data):
    data.update(item(ModalityLUTSequence=[lut()], VOILUTSequence=[lut()], PresentationLUTSequence=[lut()]))
    for voi in data.get('SoftcopyVOILUTSequence', []):
        voi.VOILUTSequence = [lut()]


def palette(data):
    data.PhotometricInterpretation = 'PALETTE COLOR'
    for channel in range(3):
        data.add_new(0x00281101 + channel, 'US', [256, 0, 16])
        data.add_new(0x00281201 + channel, 'OW', ramp)


def subtraction(data):
    data.update(item(RescaleSlope=2, RescaleIntercept=-100, PixelAspectRatio=[1, 2], RecommendedViewingMode='SUB'))
    data.MaskSubtractionSequence = [item(MaskOperation='AVG_SUB', ApplicableFrameRange=[1, 4], MaskFrameNumbers=[1, 2],
                                         ContrastFrameAveraging=2, MaskSubPixelShift=[0.5, 1], TIDOffset=1)]
    if 'Rows' in data:
        data.update(item(Rows=16, NumberOfFrames=4, FrameTime=40, FrameIncrementPointer=0x00181063))


def open_ended(_, element):
    if element.VR == 'SQ':
        element.is_undefined_length = True
        for member in element.value:
            member.is_undefined_length_sequence_item = True


def extend(source, additions):
    for addition in additions:
        data = pydicom.dcmread(source)
        addition(data)
        data.walk(open_ended)
        data.save_as(folder / f'{pathlib.Path(source).stem}_{addition.__name__}.dcm')


if sys.argv[1] == 'images':
    extend(get_testdata_file('MR_small.dcm'), [overlays, shutters, tables, palette, subtraction])
else:
    for state in sorted(folder.iterdir()):
        extend(state, [overlays, shutters, bitmap_shutter, tables, subtraction])
