// Pictures written as files: BMP by hand (the format is a fixed header and padded rows) and JPEG
// through libjpeg.
#include "lumarc/kits/chart.h"

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <memory>

namespace lumarc::kits::chart {

namespace {

// Turns pictures into file bytes in two ways. EncodeBmp builds the whole file in a string, with
// PutLe writing the header's numbers lowest byte first, and WriteBmp saves that string.
// WriteJpegWithin hands rows to libjpeg, which calls StartOutput, FullOutput and EndOutput to pass
// the compressed bytes on to the file through a BoundedFileDestination. A failed write, a passed
// bound or an error inside libjpeg jumps back into WriteJpegWithin, where tooLarge tells the bound
// from the rest.
void PutLe(std::string &out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

struct JpegErrorExit {
    // Must stay the first member: info->err points at it, and OnJpegError casts that pointer to
    // the whole struct to reach jump.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void OnJpegError(j_common_ptr info) {
    // libjpeg must not return from its error handler; jump back to WriteJpeg instead of exiting.
    std::longjmp(reinterpret_cast<JpegErrorExit *>(info->err)->jump, 1);
}

// Where libjpeg puts the file: a piece at a time into the file, never past `maxBytes` of it.
struct BoundedFileDestination {
    jpeg_destination_mgr manager; // first: libjpeg's pointer to it is a pointer to this
    std::FILE *file = nullptr;
    std::int64_t maxBytes = 0; // 0: no bound
    // Bytes handed over in full so far; PutOutput adds a piece only after its fwrite succeeded.
    std::int64_t written = 0;
    bool tooLarge = false;
    JOCTET buffer[16 * 1024];
};

BoundedFileDestination &DestinationOf(j_compress_ptr info) {
    return *reinterpret_cast<BoundedFileDestination *>(info->dest);
}

void StartOutput(j_compress_ptr info) {
    BoundedFileDestination &destination = DestinationOf(info);
    destination.manager.next_output_byte = destination.buffer;
    // The whole buffer is free again, both at the start and after FullOutput has emptied it.
    destination.manager.free_in_buffer = sizeof destination.buffer;
}

void PutOutput(j_compress_ptr info, std::size_t bytes) {
    BoundedFileDestination &destination = DestinationOf(info);
    // Checked before the write, so a piece that would pass the bound is left out whole. With a
    // bound of 20000 the first 16384 bytes are written; a second full piece would make 32768, so
    // the file stays at 16384.
    if (destination.maxBytes > 0 &&
        destination.written + static_cast<std::int64_t>(bytes) > destination.maxBytes) {
        // Must be set before ERREXIT, which does not come back here: OnJpegError jumps away.
        destination.tooLarge = true;
        ERREXIT(info, JERR_FILE_WRITE);
    }
    if (std::fwrite(destination.buffer, 1, bytes, destination.file) != bytes)
        ERREXIT(info, JERR_FILE_WRITE);
    destination.written += static_cast<std::int64_t>(bytes);
}

boolean FullOutput(j_compress_ptr info) {
    // libjpeg calls this when the buffer has run full and expects all of it to be written,
    // whatever free_in_buffer says at that moment.
    PutOutput(info, sizeof DestinationOf(info).buffer);
    StartOutput(info);
    return TRUE;
}

void EndOutput(j_compress_ptr info) {
    BoundedFileDestination &destination = DestinationOf(info);
    // The last piece is only the used part: with 100 bytes free, 16284 are written.
    PutOutput(info, sizeof destination.buffer - destination.manager.free_in_buffer);
}

} // namespace

std::string EncodeBmp(const Picture &picture) {
    if (picture.empty())
        return std::string();
    const std::uint32_t w = picture.width(), h = picture.height();
    // Rows are padded to a multiple of four bytes: a width of 201 needs 603 bytes and takes 604.
    const std::uint32_t rowBytes = (w * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = rowBytes * h;
    std::string out;
    out.reserve(54 + imageBytes);
    out += "BM";
    PutLe(out, 54 + imageBytes, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);
    PutLe(out, w, 4);
    PutLe(out, h, 4); // positive height: rows stored bottom-up
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4); // BI_RGB
    PutLe(out, imageBytes, 4);
    PutLe(out, 2835, 4); // 72 dpi
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    const auto &rgb = picture.rgb();
    // The test comes before the decrement takes effect, so the unsigned row runs from h - 1 down
    // to 0 and the loop ends without using a wrapped value.
    for (std::uint32_t row = h; row-- > 0;) {
        const std::uint8_t *p = &rgb[static_cast<std::size_t>(row) * w * 3];
        for (std::uint32_t x = 0; x < w; ++x, p += 3) {
            out.push_back(static_cast<char>(p[2])); // BMP pixels are blue, green, red
            out.push_back(static_cast<char>(p[1]));
            out.push_back(static_cast<char>(p[0]));
        }
        out.append(rowBytes - w * 3, '\0');
    }
    return out;
}

bool WriteBmp(const Picture &picture, const std::string &path) {
    const std::string out = EncodeBmp(picture);
    // An empty string means an empty picture; returning here leaves a file already at the path
    // untouched.
    if (out.empty())
        return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // Flushed here so that a write error still held back in the stream's buffer reaches the
    // result.
    return static_cast<bool>(file.flush());
}

std::int64_t PictureBytes(int width, int height) {
    if (width <= 0 || height <= 0)
        return 0;
    // Widened before multiplying: 50000 by 50000 pixels make 7,500,000,000 bytes, more than 32
    // bits hold.
    return static_cast<std::int64_t>(width) * height * 3;
}

Written WriteJpegWithin(const Picture &picture, const std::string &path, std::int64_t maxBytes,
                        int quality) {
    if (picture.empty())
        return Written::No;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return Written::No;
    // Kept apart from this function's frame, which the jump back from an error leaves.
    auto destination = std::make_unique<BoundedFileDestination>();
    destination->file = file.get();
    destination->maxBytes = maxBytes;
    destination->manager.init_destination = StartOutput;
    destination->manager.empty_output_buffer = FullOutput;
    destination->manager.term_destination = EndOutput;
    jpeg_compress_struct info{};
    JpegErrorExit error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    // Gives 0 when called directly and 1 after OnJpegError's jump. It has to stand before the
    // first libjpeg call that can fail, or the jump would have nowhere to land.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return destination->tooLarge ? Written::TooLarge : Written::No;
    }
    jpeg_create_compress(&info);
    info.dest = &destination->manager;
    info.image_width = picture.width();
    info.image_height = picture.height();
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = static_cast<std::size_t>(picture.width()) * 3;
    while (info.next_scanline < info.image_height) {
        // jpeg_write_scanlines moves next_scanline on, which is what ends the loop. The cast is
        // needed because libjpeg takes its rows as non-const.
        JSAMPROW row = const_cast<JSAMPROW>(&picture.rgb()[info.next_scanline * stride]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Bytes may still wait in the C library's buffer, so a full disk can show up only at this
    // flush.
    return std::fflush(file.get()) == 0 && !std::ferror(file.get()) ? Written::Yes : Written::No;
}

bool WriteJpeg(const Picture &picture, const std::string &path, int quality) {
    return WriteJpegWithin(picture, path, 0, quality) == Written::Yes;
}

} // namespace lumarc::kits::chart
