#pragma once
// Where the adapter's picture goes in the window: scaled by whole numbers
// (so every source pixel becomes the same block of screen pixels), centred,
// with black bars where the window's shape differs from the picture's.
//
// The picture keeps one place in both text modes: the 80-column screen has
// twice the pixels across of the 40-column one and is shown in the same
// rectangle (its pixels half as wide), so the window does not jump when the
// shell's DOS screen comes and goes. The whole scales are those of the
// 40-column screen, which is the one shown crisp.
//
// With square pixels a pixel of the 40-column screen becomes a block of
// s x s; the 4:3 option shows the whole picture (border included) 4 wide to
// 3 tall, as a PC monitor does, with the width a whole multiple of the
// source and the rows spread over the height.

namespace kestrel {

struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

struct PictureShape {
    int sourceWidth = 0;   // render() pixels across
    int sourceHeight = 0;  // render() pixels down
    bool eightyColumns = false;
    bool aspect43 = false;
};

// The picture at `scale`, before fitting (the window's first size).
PictureRect pictureAtScale(const PictureShape& shape, int scale);

// The largest whole scale that fits an output of `outWidth` x `outHeight`,
// centred. When not even scale 1 fits, the picture is shrunk to fit with its
// shape kept. Empty when the output or the source is empty.
PictureRect fitPicture(const PictureShape& shape, int outWidth, int outHeight);

}  // namespace kestrel
