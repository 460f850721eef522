/*
 * Reads a camera raw's camera name and size with LibRaw and, when a width is asked for, makes a
 * thumbnail from the preview stored in the file; the sensor's data is not developed. LibRaw needs
 * its calls in order: open the file, unpack the preview, then make it a block in memory. A file
 * that does not open throws, while a preview LibRaw cannot give is only noted in problem, beside
 * the facts already stored.
 */
#include "media/raw_preview.hpp"

#include <libraw/libraw.h>

#include <memory>
#include <string_view>

#include "media/ffmpeg_handles.hpp"
#include "media/frame_decoder.hpp"
#include "media/thumbnail_picture.hpp"

namespace sorvane::media::detail {

namespace {

// The block comes from LibRaw's own allocation and goes back through its own function.
struct ImageFreer {
  void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

// Make "A" and model "B1" give "A B1"; a model that already reads "A B1" stays, so the make is not
// said twice. The comparison minds upper and lower case.
std::string camera_name(const libraw_iparams_t& identity) {
  const std::string make = identity.make;
  const std::string model = identity.model;
  if (make.empty() || model.starts_with(make)) return model;
  return model.empty() ? make : make + " " + model;
}

// The embedded preview as a picture: a JPEG decoded, or the 8-bit RGB bitmap some
// cameras store.
Frame preview_picture(const libraw_processed_image_t& image, int width) {
  if (image.type == LIBRAW_IMAGE_JPEG) {
    // Many cameras store a full-size preview: decoded at reduced size.
    return thumbnail_of_jpeg(
        std::string_view(reinterpret_cast<const char*>(image.data), image.data_size), width);
  }
  if (image.colors != 3 || image.bits != 8) throw MediaError("a preview of an unknown layout");
  // The frame only borrows the preview's pixels: it has no buffer reference, so freeing it leaves
  // image.data alone, and image must live until the scaling is done.
  Frame frame = new_frame();
  frame->width = image.width;
  frame->height = image.height;
  frame->format = AV_PIX_FMT_RGB24;
  frame->data[0] = const_cast<std::uint8_t*>(image.data);
  // Rows follow each other without padding: 160 pixels take 480 bytes.
  frame->linesize[0] = image.width * 3;
  return scaled_picture(*frame, width);
}

}  // namespace

void read_camera_raw(const std::filesystem::path& file, int thumbnail_width,
                     MediaReading& reading) {
  // LibRaw's state is large (hundreds of kilobytes): not on the stack.
  auto raw = std::make_unique<LibRaw>(0);
  if (const int opened = raw->open_file(file.c_str()); opened != LIBRAW_SUCCESS) {
    throw MediaError(std::string("cannot read the camera raw: ") + libraw_strerror(opened));
  }
  reading.raw = RawFacts{camera_name(raw->imgdata.idata), raw->imgdata.sizes.width,
                         raw->imgdata.sizes.height};
  if (thumbnail_width <= 0) return;
  if (const int unpacked = raw->unpack_thumb(); unpacked != LIBRAW_SUCCESS) {
    reading.problem = std::string("no embedded preview: ") + libraw_strerror(unpacked);
    return;
  }
  // Receives the reason when the call below returns null.
  int made = LIBRAW_SUCCESS;
  const std::unique_ptr<libraw_processed_image_t, ImageFreer> preview(
      raw->dcraw_make_mem_thumb(&made));
  if (!preview) {
    reading.problem = std::string("cannot read the embedded preview: ") + libraw_strerror(made);
    return;
  }
  // A throw while decoding or encoding leaves the thumbnail fields as they were and reading.raw
  // set.
  reading.thumbnail_jpeg = encode_jpeg(*preview_picture(*preview, thumbnail_width));
  reading.thumbnail_source = ThumbnailSource::embedded;
}

}  // namespace sorvane::media::detail
