/*
 * Finds the folder name for a file extension. classify_extension lowers the extension and walks
 * CATEGORY_MAP, whose entries pair a folder name with a set of extensions, until one set holds it.
 * The sets and the map are constant function-local statics, built on first use, so threads can
 * read them at the same time without a lock.
 */
#include "core/file_categories.hpp"

#include "core/unicode_text.hpp"

namespace sorvane {

const ExtensionSet& VIDEO_EXTENSIONS() {
  static const ExtensionSet extensions = {".3g2", ".3gp", ".avi", ".crm", ".dpx",  ".m2ts",
                                          ".m2v", ".m4v", ".mkv", ".mov", ".mp4",  ".mpeg",
                                          ".mpg", ".mts", ".mxf", ".ts",  ".webm", ".wmv"};
  return extensions;
}

const ExtensionSet& LUT_EXTENSIONS() {
  static const ExtensionSet extensions = {".3dl",   ".clf",   ".cms",    ".csp", ".cube",
                                          ".itx",   ".look",  ".lut",    ".m3d", ".mga",
                                          ".spi1d", ".spi3d", ".spimtx", ".vf",  ".vlt"};
  return extensions;
}

const ExtensionSet& IMAGE_EXTENSIONS() {
  static const ExtensionSet extensions = {
      ".ai",  ".avif", ".bmp", ".cdr",  ".cur",  ".emf", ".eps",  ".gif",  ".heic", ".heif",
      ".ico", ".jfif", ".jif", ".jpe",  ".jpeg", ".jpg", ".pbm",  ".pgm",  ".png",  ".pnm",
      ".ppm", ".psd",  ".svg", ".svgz", ".tga",  ".tif", ".tiff", ".webp", ".wmf",  ".xcf"};
  return extensions;
}

const ExtensionSet& RAW_EXTENSIONS() {
  static const ExtensionSet extensions = {
      ".3fr", ".ari", ".arw", ".bay", ".cap", ".cr2", ".cr3", ".crw", ".dcr", ".dcs",
      ".dng", ".drf", ".eip", ".erf", ".fff", ".iiq", ".k25", ".kdc", ".mdc", ".mef",
      ".mos", ".mrw", ".nef", ".nrw", ".obm", ".orf", ".pef", ".ptx", ".pxn", ".r3d",
      ".raf", ".raw", ".rw2", ".rwl", ".rwz", ".sr2", ".srf", ".srw", ".x3f"};
  return extensions;
}

const ExtensionSet& AUDIO_EXTENSIONS() {
  static const ExtensionSet extensions = {
      ".3ga", ".aac",  ".ac3",  ".aifc", ".aiff",    ".alac", ".amr",  ".ape", ".au",  ".awb",
      ".caf", ".dff",  ".dsd",  ".dsf",  ".dts",     ".eac3", ".flac", ".m4a", ".m4b", ".m4p",
      ".m4r", ".mid",  ".midi", ".mp1",  ".mp2",     ".mp3",  ".mpa",  ".mpc", ".ogg", ".oma",
      ".omf", ".opus", ".pcm",  ".qcp",  ".ra",      ".rm",   ".shn",  ".snd", ".spx", ".tta",
      ".voc", ".vox",  ".w64",  ".wav",  ".wavpack", ".wma",  ".wv"};
  return extensions;
}

// An entry refers to its set and does not copy it. The set functions are called while the map is
// being built, so the sets are complete before the map is and, at program exit, are destroyed
// after it.
const std::array<FileCategory, 5>& CATEGORY_MAP() {
  static const std::array<FileCategory, 5> map = {{
      {"_VIDEOS", VIDEO_EXTENSIONS()},
      {"_LUTS", LUT_EXTENSIONS()},
      {"_IMAGES", IMAGE_EXTENSIONS()},
      {"_RAW", RAW_EXTENSIONS()},
      {"_AUDIO", AUDIO_EXTENSIONS()},
  }};
  return map;
}

std::string_view classify_extension(std::string_view ext) {
  // The sets hold lower case only. ".Cr2" becomes ".cr2", is missed by the video, LUT and image
  // sets and gives "_RAW". The dot counts: "cr2" matches no set and gives "_FILES".
  const std::string lowered = to_lower_full(ext);
  for (const FileCategory& category : CATEGORY_MAP()) {
    if (category.extensions.contains(lowered)) return category.folder;
  }
  return OTHER_FILES_FOLDER;
}

}  // namespace sorvane
