"""Reads the PNG files landscape-render writes, for the host scripts that compare a screen
with them: the chunks of a file, an 8-bit indexed image with its filters undone, and the
8-bit RGB images of the kitty host's sharply scaled pictures."""
import collections
import struct
import zlib

IndexedImage = collections.namedtuple("IndexedImage", "width height indices palette")
SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_chunks(path):
    """The chunks of the PNG file at `path` as (kind, body) pairs, in their order."""
    with open(path, "rb") as png:
        data = png.read()
    if data[:8] != SIGNATURE:
        raise ValueError(path + " is not a PNG file")
    chunks, position = [], 8
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        chunks.append((kind, data[position + 8:position + 8 + length]))
        position += 12 + length
    return chunks


def png_texts(path):
    """The tEXt chunks of a PNG file as a dictionary."""
    texts = {}
    for kind, body in png_chunks(path):
        if kind == b"tEXt":
            keyword, _, text = body.partition(b"\0")
            texts[keyword.decode("latin-1")] = text.decode("latin-1")
    return texts


def unfiltered(kind, row, previous, pixel_bytes=1):
    """A row of pixels of `pixel_bytes` bytes with its PNG filter (none, sub, up, average,
    Paeth) undone."""
    if kind == 2:
        return bytearray((a + b) & 255 for a, b in zip(row, previous))
    for x in range(len(row)):
        left = row[x - pixel_bytes] if x >= pixel_bytes else 0
        up = previous[x]
        corner = previous[x - pixel_bytes] if x >= pixel_bytes else 0
        if kind == 1:
            row[x] = (row[x] + left) & 255
        elif kind == 2:
            row[x] = (row[x] + up) & 255
        elif kind == 3:
            row[x] = (row[x] + (left + up) // 2) & 255
        elif kind == 4:
            p = left + up - corner
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
            row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc
                                else corner)) & 255
    return row


def read_indexed_png(path):
    """An 8-bit indexed PNG as an IndexedImage: its size, its indices row after row and its
    palette of (r, g, b); ValueError for any other kind of PNG."""
    width = height = 0
    palette, compressed = [], b""
    for kind, body in png_chunks(path):
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack(">IIBB", body[:10])
            if (depth, colour_type) != (8, 3):
                raise ValueError(f"{path}: bit depth {depth}, colour type {colour_type}")
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            compressed += body
    raw = zlib.decompress(compressed)
    indices, previous = bytearray(), bytearray(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        previous = unfiltered(line[0], bytearray(line[1:]), previous)
        indices += previous
    return IndexedImage(width, height, bytes(indices), palette)


def read_rgb_png(path):
    """An 8-bit RGB PNG as (width, height, an (r, g, b) a pixel, row after row); ValueError
    for any other kind of PNG."""
    width = height = 0
    compressed = b""
    for kind, body in png_chunks(path):
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack(">IIBB", body[:10])
            if (depth, colour_type) != (8, 2):
                raise ValueError(f"{path}: bit depth {depth}, colour type {colour_type}")
        elif kind == b"IDAT":
            compressed += body
    raw = zlib.decompress(compressed)
    row_bytes = 3 * width
    pixels, previous = [], bytearray(row_bytes)
    for y in range(height):
        line = raw[y * (row_bytes + 1):(y + 1) * (row_bytes + 1)]
        previous = unfiltered(line[0], bytearray(line[1:]), previous, 3)
        pixels += zip(previous[0::3], previous[1::3], previous[2::3])
    return width, height, pixels
