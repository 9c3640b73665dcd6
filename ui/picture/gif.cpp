// GIF87a and GIF89a: every image of the file, composed onto a canvas of the
// logical screen's size as browsers do, each step kept as a whole frame.
//
// - The canvas starts transparent; the screen's background colour is not
//   painted, so the picture box's own background shows there.
// - Disposal 2 clears the image's rectangle to transparent, disposal 3
//   restores what was there before the image; 0 and 1 leave it.
// - Delays of 0 or 1 hundredths of a second play as 100 ms, as browsers do.
// - Parts of an image outside the screen are cut off.
// - A file may end after an image whose pixels are all drawn, without the
//   rest of its data (its terminator) or the trailer byte; the images so far
//   are the picture. An LZW stream that stops early at its end code or its
//   terminator leaves the rest of its image undrawn; a file that ends before
//   an image is drawn is truncated.
#include <algorithm>
#include <cstring>

#include "byte_reader.h"
#include "decoders.h"
#include "picture_limits.h"

namespace tollimer::picture {

namespace {

constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kGraphicControlLabel = 0xF9;
constexpr unsigned kMaxCodes = 4096;
constexpr std::uint32_t kDefaultDelayMs = 100;

struct Palette {
  std::uint32_t colors[256] = {};
  unsigned size = 0;
};

void ReadPalette(ByteReader& reader, unsigned sizeBits, Palette& palette) {
  palette.size = 2u << sizeBits;
  for (unsigned i = 0; i < palette.size; ++i) {
    const std::uint8_t red = reader.u8(), green = reader.u8(), blue = reader.u8();
    palette.colors[i] = std::uint32_t{blue} | std::uint32_t{green} << 8 | std::uint32_t{red} << 16 | 0xFF000000u;
  }
}

// Skips data sub-blocks up to and including the empty one that ends them.
DecodeError SkipSubBlocks(ByteReader& reader) {
  for (std::uint8_t length = reader.u8(); length != 0 && !reader.failed(); length = reader.u8()) reader.skip(length);
  return reader.failed() ? DecodeError::kTruncated : DecodeError::kNone;
}

struct Control {
  unsigned disposal = 0;
  int transparentIndex = -1;
  std::uint32_t delayMs = kDefaultDelayMs;
};

DecodeError ReadGraphicControl(ByteReader& reader, Control& control) {
  const std::uint8_t length = reader.u8();
  if (length >= 4) {
    const std::uint8_t flags = reader.u8();
    const std::uint16_t delay = reader.u16le();
    const std::uint8_t transparent = reader.u8();
    reader.skip(length - 4u);
    control.disposal = flags >> 2 & 7;
    control.transparentIndex = (flags & 1) ? transparent : -1;
    control.delayMs = delay <= 1 ? kDefaultDelayMs : delay * 10u;
  } else {
    reader.skip(length);
  }
  if (reader.failed()) return DecodeError::kTruncated;
  return length == 0 ? DecodeError::kNone : SkipSubBlocks(reader);
}

struct Rect {
  std::uint32_t x, y, width, height;
};

// Turns decoded rows of palette indices into canvas pixels. Rows arrive in
// file order; interlaced images send every eighth row first, and so on.
class RowSink {
 public:
  RowSink(const Rect& image, bool interlaced, std::uint8_t* canvas, std::uint32_t canvasWidth,
          std::uint32_t canvasHeight, const Palette& palette, int transparentIndex, std::uint8_t* row)
      : image_(image), interlaced_(interlaced), canvas_(canvas), canvasWidth_(canvasWidth), palette_(palette),
        transparentIndex_(transparentIndex), row_(row) {
    // The visible columns of the image, within the screen.
    visibleEnd_ = image.x >= canvasWidth ? 0 : std::min(image.width, canvasWidth - image.x);
    canvasHeight_ = canvasHeight;
  }

  // An image without any pixels is done before it starts.
  bool done() const { return image_.width == 0 || rowsDone_ >= image_.height; }
  std::uint8_t* row() { return row_; }
  std::uint32_t column() const { return column_; }
  std::uint32_t width() const { return image_.width; }

  // Called after count more indices were written at row() + column().
  DecodeError Advance(std::uint32_t count) {
    column_ += count;
    if (column_ < image_.width) return DecodeError::kNone;
    column_ = 0;
    const DecodeError error = Flush(RowInImage());
    ++rowsDone_;
    return error;
  }

 private:
  std::uint32_t RowInImage() const {
    if (!interlaced_) return rowsDone_;
    // Passes start at rows 0, 4, 2, 1 and step 8, 8, 4, 2.
    const std::uint32_t height = image_.height;
    const std::uint32_t pass1 = (height + 7) / 8, pass2 = (height + 3) / 8, pass3 = (height + 1) / 4;
    std::uint32_t n = rowsDone_;
    if (n < pass1) return n * 8;
    n -= pass1;
    if (n < pass2) return 4 + n * 8;
    n -= pass2;
    if (n < pass3) return 2 + n * 4;
    n -= pass3;
    return 1 + n * 2;
  }

  DecodeError Flush(std::uint32_t imageRow) {
    const std::uint64_t y = std::uint64_t{image_.y} + imageRow;
    if (y >= canvasHeight_) return DecodeError::kNone;
    std::uint8_t* out = canvas_ + (static_cast<std::size_t>(y) * canvasWidth_ + image_.x) * 4;
    const std::uint32_t* colors = palette_.colors;
    const unsigned paletteSize = palette_.size;
    for (std::uint32_t x = 0; x < visibleEnd_; ++x) {
      const unsigned index = row_[x];
      if (static_cast<int>(index) == transparentIndex_) continue;
      if (index >= paletteSize) return DecodeError::kCorrupt;
      std::memcpy(out + 4 * std::size_t{x}, &colors[index], 4);
    }
    return DecodeError::kNone;
  }

  Rect image_;
  bool interlaced_;
  std::uint8_t* canvas_;
  std::uint32_t canvasWidth_;
  std::uint32_t canvasHeight_ = 0;
  std::uint32_t visibleEnd_ = 0;
  const Palette& palette_;
  int transparentIndex_;
  std::uint8_t* row_;
  std::uint32_t column_ = 0;
  std::uint32_t rowsDone_ = 0;
};

// The LZW codes of one image, read across its data sub-blocks.
class LzwDecoder {
 public:
  LzwDecoder(ByteReader& reader, unsigned minCodeSize) : reader_(reader), minCodeSize_(minCodeSize) {
    clear_ = 1u << minCodeSize;
    for (unsigned code = 0; code < clear_; ++code) {
      suffix_[code] = first_[code] = static_cast<std::uint8_t>(code);
      length_[code] = 1;
      prefix_[code] = 0;
    }
    Reset();
  }

  DecodeError Decode(RowSink& sink) {
    const unsigned endOfInformation = clear_ + 1;
    int previous = -1;
    while (!sink.done()) {
      unsigned code = 0;
      if (!ReadCode(code)) return reader_.failed() ? DecodeError::kTruncated : DecodeError::kNone;
      if (code == clear_) {
        Reset();
        previous = -1;
        continue;
      }
      if (code == endOfInformation) break;
      if (previous < 0) {
        if (code > clear_) return DecodeError::kCorrupt;  // nothing else is defined yet
      } else if (code < next_) {
        Add(static_cast<unsigned>(previous), first_[code]);
      } else if (code == next_ && next_ < kMaxCodes) {
        Add(static_cast<unsigned>(previous), first_[previous]);
      } else {
        return DecodeError::kCorrupt;
      }
      if (const DecodeError error = Emit(code, sink); error != DecodeError::kNone) return error;
      previous = static_cast<int>(code);
    }
    return DecodeError::kNone;
  }

  // Reads what is left of the image's data, up to its empty sub-block.
  DecodeError Finish() {
    if (!dataEnded_) {
      if (const DecodeError error = SkipSubBlocks(reader_); error != DecodeError::kNone) return error;
    }
    return DecodeError::kNone;
  }

 private:
  void Reset() {
    next_ = clear_ + 2;
    codeSize_ = minCodeSize_ + 1;
  }

  void Add(unsigned prefix, std::uint8_t suffix) {
    if (next_ >= kMaxCodes) return;  // a full table stays as it is until the next clear code
    prefix_[next_] = static_cast<std::uint16_t>(prefix);
    suffix_[next_] = suffix;
    first_[next_] = first_[prefix];
    length_[next_] = static_cast<std::uint16_t>(length_[prefix] + 1);
    ++next_;
    if (next_ == (1u << codeSize_) && codeSize_ < 12) ++codeSize_;
  }

  // False at the end of the data (or of the file).
  bool ReadCode(unsigned& code) {
    while (bitCount_ < codeSize_) {
      if (block_ == blockEnd_) {
        if (dataEnded_) return false;
        const std::uint8_t length = reader_.u8();
        block_ = reader_.bytes(length);
        if (length == 0 || block_ == nullptr) {
          dataEnded_ = true;
          return false;
        }
        blockEnd_ = block_ + length;
      }
      bits_ |= std::uint32_t{*block_++} << bitCount_;
      bitCount_ += 8;
    }
    code = bits_ & ((1u << codeSize_) - 1);
    bits_ >>= codeSize_;
    bitCount_ -= codeSize_;
    return true;
  }

  // Writes the code's string backwards from its last index; a string that
  // runs past the row's end goes through a buffer and is split across rows.
  DecodeError Emit(unsigned code, RowSink& sink) {
    const unsigned length = length_[code];
    const std::uint32_t room = sink.width() - sink.column();
    std::uint8_t* target = length <= room ? sink.row() + sink.column() : stack_;
    for (unsigned i = length; i-- > 0;) {
      target[i] = suffix_[code];
      code = prefix_[code];
    }
    if (length <= room) return sink.Advance(length);
    for (unsigned done = 0; done < length && !sink.done();) {
      const unsigned part = std::min<std::uint32_t>(length - done, sink.width() - sink.column());
      std::memcpy(sink.row() + sink.column(), stack_ + done, part);
      done += part;
      if (const DecodeError error = sink.Advance(part); error != DecodeError::kNone) return error;
    }
    return DecodeError::kNone;
  }

  ByteReader& reader_;
  unsigned minCodeSize_;
  unsigned clear_ = 0;
  unsigned next_ = 0;
  unsigned codeSize_ = 0;
  std::uint32_t bits_ = 0;
  unsigned bitCount_ = 0;
  const std::uint8_t* block_ = nullptr;  // the rest of the current sub-block
  const std::uint8_t* blockEnd_ = nullptr;
  bool dataEnded_ = false;
  // Only entries below next_ are ever read: no need to clear the rest.
  std::uint16_t prefix_[kMaxCodes];
  std::uint8_t suffix_[kMaxCodes];
  std::uint8_t first_[kMaxCodes];
  std::uint16_t length_[kMaxCodes];
  std::uint8_t stack_[kMaxCodes];
};

class GifDecoder {
 public:
  GifDecoder(const std::uint8_t* data, std::size_t size) : reader_(data, size) {}

  DecodeError Decode(Picture& picture) {
    if (const DecodeError error = ReadScreen(); error != DecodeError::kNone) return error;
    for (;;) {
      const std::uint8_t block = reader_.u8();
      if (reader_.failed()) {
        if (frames_.empty()) return DecodeError::kTruncated;
        break;  // a missing trailer after a complete image
      }
      DecodeError error = DecodeError::kNone;
      if (block == kTrailer) break;
      if (block == kImageSeparator) {
        error = DecodeImage();
      } else if (block == kExtensionIntroducer) {
        error = ReadExtension();
      } else {
        error = DecodeError::kCorrupt;
      }
      if (error != DecodeError::kNone) return error;
    }
    if (frames_.empty()) return DecodeError::kCorrupt;
    // The last frame takes the canvas itself instead of a copy.
    frames_.back().bgra = std::move(canvas_);
    picture.width = static_cast<std::int32_t>(width_);
    picture.height = static_cast<std::int32_t>(height_);
    picture.frames = std::move(frames_);
    return DecodeError::kNone;
  }

 private:
  DecodeError ReadScreen() {
    const std::uint8_t* signature = reader_.bytes(6);
    width_ = reader_.u16le();
    height_ = reader_.u16le();
    const std::uint8_t flags = reader_.u8();
    reader_.skip(2);  // background colour and aspect ratio: not used
    if (reader_.failed()) return DecodeError::kTruncated;
    if (std::memcmp(signature, "GIF87a", 6) != 0 && std::memcmp(signature, "GIF89a", 6) != 0) {
      return DecodeError::kCorrupt;
    }
    if (flags & 0x80) {
      ReadPalette(reader_, flags & 7, global_);
      if (reader_.failed()) return DecodeError::kTruncated;
    }
    if (const DecodeError error = CheckPictureSize(width_, height_, canvasBytes_); error != DecodeError::kNone) {
      return error;
    }
    if (const DecodeError error = budget_.Allocate(width_, height_, canvas_, true); error != DecodeError::kNone) {
      return error;
    }
    return budget_.AllocateScratch(0x10000, row_);
  }

  DecodeError ReadExtension() {
    const std::uint8_t label = reader_.u8();
    if (reader_.failed()) return DecodeError::kTruncated;
    if (label == kGraphicControlLabel) return ReadGraphicControl(reader_, control_);
    return SkipSubBlocks(reader_);
  }

  DecodeError DecodeImage() {
    Rect rect{reader_.u16le(), reader_.u16le(), reader_.u16le(), reader_.u16le()};
    const std::uint8_t flags = reader_.u8();
    Palette local;
    if (flags & 0x80) ReadPalette(reader_, flags & 7, local);
    const unsigned minCodeSize = reader_.u8();
    if (reader_.failed()) return DecodeError::kTruncated;
    const Palette& palette = (flags & 0x80) ? local : global_;
    if (palette.size == 0 || minCodeSize < 1 || minCodeSize > 8) return DecodeError::kCorrupt;

    if (const DecodeError error = StartFrame(); error != DecodeError::kNone) return error;
    const Control control = control_;
    control_ = Control();
    if (control.disposal == 3) std::memcpy(saved_.get(), canvas_.get(), canvasBytes_);

    RowSink sink(rect, (flags & 0x40) != 0, canvas_.get(), width_, height_, palette, control.transparentIndex,
                 row_.get());
    LzwDecoder lzw(reader_, minCodeSize);
    if (const DecodeError error = lzw.Decode(sink); error != DecodeError::kNone) return error;
    // Once every pixel is drawn, the file may end anywhere in the rest of the
    // image's data (its end code, its terminator); the next block then finds
    // the end of the file, as after a missing trailer.
    if (const DecodeError error = lzw.Finish(); error != DecodeError::kNone && !sink.done()) return error;

    frames_.push_back(Frame{nullptr, control.delayMs});
    pending_ = Pending{control.disposal, rect};
    return DecodeError::kNone;
  }

  // Keeps a copy of the frame drawn last, then disposes of its image so the
  // canvas is ready for the next one.
  DecodeError StartFrame() {
    if (control_.disposal == 3 && !saved_) {
      if (const DecodeError error = budget_.Allocate(width_, height_, saved_); error != DecodeError::kNone) {
        return error;
      }
    }
    if (frames_.empty()) return DecodeError::kNone;
    PixelStorage copy;
    if (const DecodeError error = budget_.Allocate(width_, height_, copy); error != DecodeError::kNone) return error;
    std::memcpy(copy.get(), canvas_.get(), canvasBytes_);
    frames_.back().bgra = std::move(copy);
    if (pending_.disposal == 2) {
      const Rect& r = pending_.rect;
      if (r.x < width_ && r.y < height_) {
        const std::uint32_t columns = std::min(r.width, width_ - r.x), rows = std::min(r.height, height_ - r.y);
        for (std::uint32_t y = r.y; y < r.y + rows; ++y) {
          std::memset(canvas_.get() + (std::size_t{y} * width_ + r.x) * 4, 0, std::size_t{columns} * 4);
        }
      }
    } else if (pending_.disposal == 3) {
      std::memcpy(canvas_.get(), saved_.get(), canvasBytes_);
    }
    return DecodeError::kNone;
  }

  struct Pending {
    unsigned disposal = 0;
    Rect rect{};
  };

  ByteReader reader_;
  PixelBudget budget_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::size_t canvasBytes_ = 0;
  Palette global_;
  Control control_;
  Pending pending_;
  PixelStorage canvas_;
  PixelStorage saved_;
  PixelStorage row_;
  std::vector<Frame> frames_;
};

}  // namespace

DecodeError DecodeGif(const std::uint8_t* data, std::size_t size, Picture& picture) {
  picture = Picture();
  GifDecoder decoder(data, size);
  return decoder.Decode(picture);
}

}  // namespace tollimer::picture
