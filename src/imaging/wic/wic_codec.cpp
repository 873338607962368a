// The Windows Imaging Component, behind the small interface of wic_codec.h.

#include <windows.h>
#include <wincodec.h>
// The metadata interfaces' GUIDs are not in the import libraries.
#include <initguid.h>
#include <wincodecsdk.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <zlib.h>

#include "imaging/wic/wic_codec.h"
#include "platform/windows/windows_platform.h"

namespace mirval {

namespace {

// WIC's own codes have no message text under Wine; these are the ones a
// picture can meet.
std::string hresult_text(HRESULT hr) {
  // HRESULT is signed and failure codes have the top bit set, so the value is made unsigned before
  // it is compared with these constants.
  switch (static_cast<unsigned long>(hr)) {
    case 0x88982F50UL: return "no decoder or encoder for this picture's format";
    case 0x88982F07UL: return "the picture's format is unknown";
    case 0x88982F60UL: return "the picture is damaged";
    case 0x88982F61UL: return "the picture's header is damaged";
    case 0x88982F62UL: return "the picture has no frame";
    case 0x88982F80UL: return "the pixel format is not supported";
    case 0x88982F8BUL: return "the picture is too large";
    case 0x88982F81UL: return "the picture is truncated";
    case 0x88982F8CUL: return "the picture's size is not supported";
    case 0x88982F04UL: return "the encoder is not initialised";
    default: break;
  }
  std::string text = win32_error_text(static_cast<unsigned long>(hr));
  // rfind with position 0 looks at the start of the text only. A text that begins this way is
  // replaced by the code in hex, for example "WIC failure 0x88982F0D"; any other text is kept as
  // it is.
  if (text.rfind("Win32 error", 0) == 0) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    text = std::string("WIC failure ") + code;
  }
  return text;
}

// Turns a failed HRESULT into a PlatformError that names the step, the reason and the picture.
// Success codes other than S_OK, such as S_FALSE, pass. `path` serves the message alone, so the
// in-memory functions hand in a label instead.
void check(HRESULT hr, const char* what, const std::string& path) {
  if (FAILED(hr))
    throw PlatformError(std::string(what) + ": " + hresult_text(hr) + ": '" + path + "'");
}

// Owns one COM reference and releases it at the end of the scope; copying is deleted because two
// owners would release it twice. put() hands out the address without releasing what is already
// held, so a Com is to be filled once, while still empty.
template <class T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T** put() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// COM on this thread for the length of one call.
class ComScope {
 public:
  // Must be declared before every Com in a function: locals are destroyed in reverse order, so the
  // interfaces are released while COM is still up.
  ComScope() : hr_(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    // S_FALSE (COM was already started on this thread in the same mode) is a success too and needs
    // its own CoUninitialize. When the thread already runs in another mode the call fails; the
    // work goes on in that mode and nothing is undone here.
    if (SUCCEEDED(hr_)) ::CoUninitialize();
  }

 private:
  HRESULT hr_;
};

// Needs a live ComScope on the calling thread. The factory makes the streams, decoders, encoders,
// converters and scalers used below.
void make_factory(Com<IWICImagingFactory>& factory, const std::string& path) {
  check(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                           IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put())),
        "WIC", path);
}

// The decoder reads the file through the handle that was opened and
// checked as a regular file (kept in `file` as long as the decoder lives).
void first_frame(IWICImagingFactory* factory, const std::string& path,
                 std::shared_ptr<ReadableFile>& file, Com<IWICBitmapDecoder>& decoder,
                 Com<IWICBitmapFrameDecode>& frame) {
  // A failed open throws with the platform's own status, before WIC is involved. Callers declare
  // `file` ahead of the decoder and the frame, so the handle's owner is destroyed after both.
  OpenedFile opened = default_platform().open_for_reading(path);
  if (!opened.file) throw PlatformError(opened.status);
  file = std::move(opened.file);
  check(factory->CreateDecoderFromFileHandle(static_cast<ULONG_PTR>(file->native_handle()), nullptr,
                                             WICDecodeMetadataCacheOnDemand, decoder.put()),
        "decoding", path);
  // Frame 0 is the one taken, so an animation or a multi-page file is represented by its first
  // picture.
  check(decoder->GetFrame(0, frame.put()), "decoding", path);
}

// Describes a WIC format by bands, bits per band, and whether it is float, CMYK or indexed.
// Indexed formats are given as the colours their palette yields, three bands of 8 bits, whatever
// the width of the index: 1bppIndexed is {3, 8}, while 1-bit black and white is {1, 1}.
WicPixelInfo pixel_info(const WICPixelFormatGUID& f) {
  struct Known {
    const GUID* guid;
    WicPixelInfo info;
  };
  static const Known kKnown[] = {
      {&GUID_WICPixelFormatBlackWhite, {1, 1, false, false, false}},
      {&GUID_WICPixelFormat2bppGray, {1, 2, false, false, false}},
      {&GUID_WICPixelFormat4bppGray, {1, 4, false, false, false}},
      {&GUID_WICPixelFormat8bppGray, {1, 8, false, false, false}},
      {&GUID_WICPixelFormat16bppGray, {1, 16, false, false, false}},
      {&GUID_WICPixelFormat32bppGrayFloat, {1, 32, true, false, false}},
      {&GUID_WICPixelFormat1bppIndexed, {3, 8, false, false, true}},
      {&GUID_WICPixelFormat2bppIndexed, {3, 8, false, false, true}},
      {&GUID_WICPixelFormat4bppIndexed, {3, 8, false, false, true}},
      {&GUID_WICPixelFormat8bppIndexed, {3, 8, false, false, true}},
      {&GUID_WICPixelFormat24bppBGR, {3, 8, false, false, false}},
      {&GUID_WICPixelFormat24bppRGB, {3, 8, false, false, false}},
      {&GUID_WICPixelFormat32bppBGR, {3, 8, false, false, false}},
      {&GUID_WICPixelFormat32bppBGRA, {4, 8, false, false, false}},
      {&GUID_WICPixelFormat32bppRGBA, {4, 8, false, false, false}},
      {&GUID_WICPixelFormat32bppPBGRA, {4, 8, false, false, false}},
      {&GUID_WICPixelFormat48bppRGB, {3, 16, false, false, false}},
      {&GUID_WICPixelFormat48bppBGR, {3, 16, false, false, false}},
      {&GUID_WICPixelFormat64bppRGBA, {4, 16, false, false, false}},
      {&GUID_WICPixelFormat64bppBGRA, {4, 16, false, false, false}},
      {&GUID_WICPixelFormat32bppCMYK, {4, 8, false, true, false}},
      {&GUID_WICPixelFormat64bppCMYK, {4, 16, false, true, false}},
      {&GUID_WICPixelFormat128bppRGBAFloat, {4, 32, true, false, false}},
      {&GUID_WICPixelFormat96bppRGBFloat, {3, 32, true, false, false}},
  };
  for (const Known& k : kKnown) {
    if (IsEqualGUID(*k.guid, f)) return k.info;
  }
  // A format without a row is described as plain three-band 8-bit rather than refused, so a format
  // of another depth needs its own row to be reported as it is.
  return {3, 8, false, false, false};
}

}  // namespace

// Asks the frame for its size and pixel format and never for pixels, so no picture buffer is made
// here. Failures are thrown as PlatformError.
WicHeader wic_read_header(const std::string& path) {
  ComScope com;
  Com<IWICImagingFactory> factory;
  make_factory(factory, path);
  std::shared_ptr<ReadableFile> file;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  first_frame(factory.get(), path, file, decoder, frame);
  UINT w = 0, h = 0;
  check(frame->GetSize(&w, &h), "decoding", path);
  WICPixelFormatGUID format{};
  check(frame->GetPixelFormat(&format), "decoding", path);
  WicHeader out;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.pixels = pixel_info(format);
  return out;
}

// Decodes the first frame at full size into packed BGRA. `width` and `height` are set only once
// everything has succeeded; `bgra` is resized before the pixels are copied, so after a throw its
// content means nothing.
void wic_decode_bgra(const std::string& path, int& width, int& height,
                     std::vector<std::uint8_t>& bgra) {
  ComScope com;
  Com<IWICImagingFactory> factory;
  make_factory(factory, path);
  std::shared_ptr<ReadableFile> file;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  first_frame(factory.get(), path, file, decoder, frame);
  Com<IWICFormatConverter> converter;
  check(factory->CreateFormatConverter(converter.put()), "decoding", path);
  // The converter gives one layout for every source format, with straight (not premultiplied)
  // alpha. It works lazily: the decoding happens when CopyPixels pulls the pixels through it.
  check(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                              nullptr, 0.0, WICBitmapPaletteTypeCustom),
        "decoding", path);
  UINT w = 0, h = 0;
  check(converter->GetSize(&w, &h), "decoding", path);
  // The product is taken in 64 bits. In 32 bits a picture of 65536 x 65536 would come to 0 and
  // slip past the limit.
  if (w == 0 || h == 0 || static_cast<std::uint64_t>(w) * h > (1ULL << 30)) {
    throw PlatformError("decoding: the picture's size is not supported: '" + path + "'");
  }
  // Rows follow each other without padding, 4 bytes a pixel: a 3 x 2 picture has a stride of 12
  // and takes 24 bytes.
  bgra.assign(static_cast<std::size_t>(w) * h * 4, 0);
  check(converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(bgra.size()), bgra.data()),
        "decoding", path);
  width = static_cast<int>(w);
  height = static_cast<int>(h);
}

// Writes one frame to a file. `bgra` must hold width * height * 4 bytes in unpadded rows. WIC
// fixes the order of the calls: encoder, frame, options, size, pixel format, palette, pixels, then
// the commits.
void wic_encode_bgra(const std::string& path, WicContainer container, int width, int height,
                     const std::vector<std::uint8_t>& bgra, bool keep_alpha, float jpeg_quality) {
  ComScope com;
  Com<IWICImagingFactory> factory;
  make_factory(factory, path);
  const GUID* format = &GUID_ContainerFormatPng;
  // JPEG and BMP are written without alpha whatever the caller asked. For GIF `keep_alpha` still
  // counts, but only in the choice of the palette further down.
  switch (container) {
    case WicContainer::jpeg:
      format = &GUID_ContainerFormatJpeg;
      keep_alpha = false;
      break;
    case WicContainer::png: format = &GUID_ContainerFormatPng; break;
    case WicContainer::gif: format = &GUID_ContainerFormatGif; break;
    case WicContainer::bmp:
      format = &GUID_ContainerFormatBmp;
      keep_alpha = false;
      break;
    case WicContainer::tiff: format = &GUID_ContainerFormatTiff; break;
  }
  Com<IWICBitmap> source;
  check(factory->CreateBitmapFromMemory(static_cast<UINT>(width), static_cast<UINT>(height),
                                        GUID_WICPixelFormat32bppBGRA, static_cast<UINT>(width) * 4,
                                        static_cast<UINT>(bgra.size()),
                                        const_cast<BYTE*>(bgra.data()), source.put()),
        "encoding", path);
  Com<IWICStream> stream;
  check(factory->CreateStream(stream.put()), "encoding", path);
  const std::wstring wide = wide_path(path);
  check(stream->InitializeFromFilename(wide.c_str(), GENERIC_WRITE), "encoding", path);
  Com<IWICBitmapEncoder> encoder;
  check(factory->CreateEncoder(*format, nullptr, encoder.put()), "encoding", path);
  check(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache), "encoding", path);
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> options;
  check(encoder->CreateNewFrame(frame.put(), options.put()), "encoding", path);
  // The quality has to be in the property bag before the frame's Initialize, which reads it. The
  // option is a VT_R4 value from 0 to 1, so 0.85 means 85 percent.
  if (container == WicContainer::jpeg && options.get() != nullptr) {
    PROPBAG2 name{};
    name.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value;
    ::VariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = jpeg_quality;
    check(options->Write(1, &name, &value), "encoding", path);
  }
  check(frame->Initialize(options.get()), "encoding", path);
  check(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)), "encoding", path);
  WICPixelFormatGUID wanted =
      keep_alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
  if (container == WicContainer::gif) wanted = GUID_WICPixelFormat8bppIndexed;
  // SetPixelFormat writes back the format the encoder will really take, which may differ from the
  // one asked for. That is why `wanted` is compared again below, and why the pixels are written
  // directly only if it is still 32-bit BGRA.
  check(frame->SetPixelFormat(&wanted), "encoding", path);
  if (IsEqualGUID(wanted, GUID_WICPixelFormat32bppBGRA)) {
    check(frame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(width) * 4,
                             static_cast<UINT>(bgra.size()), const_cast<BYTE*>(bgra.data())),
          "encoding", path);
  } else {
    // The encoder's own pixel format, converted from ours.
    Com<IWICFormatConverter> converter;
    check(factory->CreateFormatConverter(converter.put()), "encoding", path);
    Com<IWICPalette> palette;
    // An indexed picture needs up to 256 colours picked from the source, one of them transparent
    // if alpha is kept. The frame and the converter get the same palette, since the indices
    // written by one are looked up in the other, and the frame must have it before any pixels.
    if (IsEqualGUID(wanted, GUID_WICPixelFormat8bppIndexed)) {
      check(factory->CreatePalette(palette.put()), "encoding", path);
      check(palette->InitializeFromBitmap(source.get(), 256, keep_alpha ? TRUE : FALSE), "encoding",
            path);
      check(frame->SetPalette(palette.get()), "encoding", path);
    }
    check(converter->Initialize(source.get(), wanted, WICBitmapDitherTypeNone, palette.get(), 0.0,
                                palette.get() ? WICBitmapPaletteTypeCustom
                                              : WICBitmapPaletteTypeMedianCut),
          "encoding", path);
    WICRect all{0, 0, width, height};
    check(frame->WriteSource(converter.get(), &all), "encoding", path);
  }
  // The commits go from the inside out: the frame first, then the encoder that closes the
  // container around it, then the stream beneath. Without the first two the file is not a complete
  // picture.
  check(frame->Commit(), "encoding", path);
  check(encoder->Commit(), "encoding", path);
  check(stream->Commit(STGC_DEFAULT), "encoding", path);
}

namespace {

// Fits `source` into a box of `longest_side` by fant (never enlarged) and
// copies it out as straight BGRA. The converter comes first: the scaler
// works on whole bytes per pixel only, and palette and 1-bit pictures have
// none.
WicFitted fitted_from(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, int longest_side,
                      const std::string& what) {
  Com<IWICFormatConverter> converter;
  check(factory->CreateFormatConverter(converter.put()), "decoding", what);
  check(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                              0.0, WICBitmapPaletteTypeCustom),
        "decoding", what);
  UINT w = 0, h = 0;
  check(converter->GetSize(&w, &h), "decoding", what);
  if (w == 0 || h == 0 || static_cast<std::uint64_t>(w) * h > (1ULL << 30)) {
    throw PlatformError("decoding: the picture's size is not supported: '" + what + "'");
  }
  // A side of zero or less is taken as 1, so the division and the scaler never meet an empty box.
  const UINT side = static_cast<UINT>(std::max(1, longest_side));
  UINT out_w = w, out_h = h;
  if (std::max(w, h) > side) {
    // Both sides use one scale, which keeps the proportions: 4000 x 3000 into 256 gives 0.064 and
    // so 256 x 192. The floor of 1 is for very thin pictures: 5000 x 4 would round to 256 x 0 and
    // becomes 256 x 1.
    const double scale = static_cast<double>(side) / std::max(w, h);
    out_w = std::max<UINT>(1, static_cast<UINT>(std::lround(w * scale)));
    out_h = std::max<UINT>(1, static_cast<UINT>(std::lround(h * scale)));
  }
  IWICBitmapSource* source = converter.get();
  Com<IWICBitmapScaler> scaler;
  // A picture that already fits skips the scaler and is copied straight from the converter.
  // `source` only borrows; `converter` and `scaler` keep the objects alive until the copy is done.
  if (out_w != w || out_h != h) {
    check(factory->CreateBitmapScaler(scaler.put()), "scaling", what);
    check(scaler->Initialize(converter.get(), out_w, out_h, WICBitmapInterpolationModeFant),
          "scaling", what);
    source = scaler.get();
  }
  WicFitted out;
  out.width = static_cast<int>(out_w);
  out.height = static_cast<int>(out_h);
  out.bgra.assign(static_cast<std::size_t>(out_w) * out_h * 4, 0);
  check(source->CopyPixels(nullptr, out_w * 4, static_cast<UINT>(out.bgra.size()), out.bgra.data()),
        "decoding", what);
  // Looks at each fourth byte, the alpha, and stops at the first that is not 255. `alpha`
  // therefore tells of real transparency in the fitted pixels: a source with an alpha channel that
  // is opaque throughout gives false.
  for (std::size_t i = 3; !out.alpha && i < out.bgra.size(); i += 4) out.alpha = out.bgra[i] != 255;
  return out;
}

// A stream over memory of our own, handed back as bytes.
std::string stream_bytes(IStream* stream, const std::string& what) {
  // The memory block still belongs to the stream, so it is locked and copied here but not freed.
  HGLOBAL global = nullptr;
  check(::GetHGlobalFromStream(stream, &global), "encoding", what);
  STATSTG stat{};
  check(stream->Stat(&stat, STATFLAG_NONAME), "encoding", what);
  const void* data = ::GlobalLock(global);
  if (!data) throw PlatformError("encoding: the picture's memory cannot be read");
  // The length comes from the stream's own size, because the block behind it can be larger than
  // what was written.
  std::string bytes(static_cast<const char*>(data), static_cast<std::size_t>(stat.cbSize.QuadPart));
  ::GlobalUnlock(global);
  return bytes;
}

bool not_implemented(HRESULT hr) {
  return hr == E_NOTIMPL || hr == WINCODEC_ERR_UNSUPPORTEDOPERATION;
}

// Wine's WIC (8.0) has no tEXt writer: its query writer answers
// SetMetadataByName with E_NOTIMPL, and the component factory makes no tEXt
// metadata writer. Where WIC says so, and only then, the chunks are put in
// after the PNG's header chunk here, each framed as PNG frames every chunk
// (length, type, data, CRC-32 of type and data).
std::string with_text_chunks(std::string png, const WicPngTexts& texts) {
  // Signature (8) and IHDR (4 + 4 + 13 + 4).
  constexpr std::size_t kAfterHeader = 8 + 25;
  // The chunk type stands after the 8-byte signature and the 4-byte length, at byte 12. Checking
  // it makes sure that byte 33, where the texts go in, is the end of the header chunk and not the
  // middle of something else.
  if (png.size() < kAfterHeader || png.compare(12, 4, "IHDR") != 0) {
    throw PlatformError("encoding: the PNG encoder wrote no header chunk");
  }
  std::string chunks;
  for (const auto& [key, text] : texts) {
    // The zero byte parts key from text and counts in the length: a key of 8 characters and a text
    // of 3 make 12 bytes of data.
    const std::string data = key + '\0' + text;
    const std::uint32_t length = static_cast<std::uint32_t>(data.size());
    // PNG numbers are big-endian, so the highest byte goes first: a length of 12 is written as 00
    // 00 00 0C.
    for (int shift = 24; shift >= 0; shift -= 8)
      chunks += static_cast<char>((length >> shift) & 0xFF);
    const std::string body = "tEXt" + data;
    chunks += body;
    const std::uint32_t crc = static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8) chunks += static_cast<char>((crc >> shift) & 0xFF);
  }
  // All chunks go in at once, so they keep the order of `texts`.
  png.insert(kAfterHeader, chunks);
  return png;
}

std::wstring text_query(const std::string& key) {
  // Keys are Latin-1 by the PNG rules; ours are ASCII.
  std::wstring query = L"/tEXt/{str=";
  // Going through unsigned char keeps bytes above 0x7F from being sign-extended: 0xE9 becomes
  // 0x00E9. A key "Title" gives /tEXt/{str=Title}.
  for (unsigned char c : key) query += static_cast<wchar_t>(c);
  return query + L"}";
}

}  // namespace

WicFitted wic_decode_fitted(const std::string& path, int longest_side) {
  ComScope com;
  Com<IWICImagingFactory> factory;
  make_factory(factory, path);
  std::shared_ptr<ReadableFile> file;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  first_frame(factory.get(), path, file, decoder, frame);
  return fitted_from(factory.get(), frame.get(), longest_side, path);
}

// Does for a picture in memory what wic_decode_fitted does for a file; `what` takes the place of
// the path in error messages.
WicFitted wic_decode_fitted_bytes(const std::string& bytes, int longest_side,
                                  const std::string& what) {
  ComScope com;
  Com<IWICImagingFactory> factory;
  make_factory(factory, what);
  Com<IWICStream> stream;
  check(factory->CreateStream(stream.put()), "decoding", what);
  // The stream reads `bytes` in place and makes no copy, so they must stay unchanged until the
  // call returns. The result holds pixels of its own.
  check(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                     static_cast<DWORD>(bytes.size())),
        "decoding", what);
  Com<IWICBitmapDecoder> decoder;
  check(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                         decoder.put()),
        "decoding", what);
  Com<IWICBitmapFrameDecode> frame;
  check(decoder->GetFrame(0, frame.put()), "decoding", what);
  return fitted_from(factory.get(), frame.get(), longest_side, what);
}

std::string wic_encode_bgra_bytes(WicContainer container, int width, int height,
                                  const std::vector<std::uint8_t>& bgra, bool keep_alpha,
                                  float jpeg_quality, const WicPngTexts& png_text) {
  const std::string what = "thumbnail";
  // Refused before COM is started. The code below has no palette step, which GIF would need.
  if (container != WicContainer::png && container != WicContainer::jpeg) {
    throw PlatformError("encoding: only PNG and JPEG are written to memory");
  }
  const bool jpeg = container == WicContainer::jpeg;
  if (jpeg) keep_alpha = false;
  ComScope com;
  Com<IWICImagingFactory> factory;
  make_factory(factory, what);
  Com<IWICBitmap> source;
  check(factory->CreateBitmapFromMemory(static_cast<UINT>(width), static_cast<UINT>(height),
                                        GUID_WICPixelFormat32bppBGRA, static_cast<UINT>(width) * 4,
                                        static_cast<UINT>(bgra.size()),
                                        const_cast<BYTE*>(bgra.data()), source.put()),
        "encoding", what);
  Com<IStream> stream;
  // TRUE makes the stream own its memory and free it on the last release, which is why
  // stream_bytes has to copy the bytes out.
  check(::CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), "encoding", what);
  Com<IWICBitmapEncoder> encoder;
  check(factory->CreateEncoder(jpeg ? GUID_ContainerFormatJpeg : GUID_ContainerFormatPng, nullptr,
                               encoder.put()),
        "encoding", what);
  check(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache), "encoding", what);
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> options;
  check(encoder->CreateNewFrame(frame.put(), options.put()), "encoding", what);
  if (jpeg && options.get() != nullptr) {
    PROPBAG2 name{};
    name.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value;
    ::VariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = jpeg_quality;
    check(options->Write(1, &name, &value), "encoding", what);
  }
  check(frame->Initialize(options.get()), "encoding", what);
  check(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)), "encoding", what);
  WICPixelFormatGUID wanted =
      keep_alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
  check(frame->SetPixelFormat(&wanted), "encoding", what);
  bool own_text_chunks = false;
  // Texts can be set only on an initialised frame that is not yet committed. If WIC cannot write
  // them, the flag defers the work until the finished PNG is at hand.
  if (!jpeg && !png_text.empty()) {
    Com<IWICMetadataQueryWriter> writer;
    HRESULT hr = frame->GetMetadataQueryWriter(writer.put());
    if (not_implemented(hr)) {
      own_text_chunks = true;
    } else {
      check(hr, "writing the PNG's texts", what);
    }
    for (std::size_t i = 0; !own_text_chunks && i < png_text.size(); ++i) {
      PROPVARIANT value;
      ::PropVariantInit(&value);
      // The value borrows the caller's string, so it must not be passed to PropVariantClear, which
      // would free memory that COM did not allocate.
      value.vt = VT_LPSTR;
      value.pszVal = const_cast<char*>(png_text[i].second.c_str());
      const std::wstring query = text_query(png_text[i].first);
      hr = writer->SetMetadataByName(query.c_str(), &value);
      // Refused at the first text: none was written, all go in our way.
      if (i == 0 && not_implemented(hr)) {
        own_text_chunks = true;
      } else {
        // A refusal after the first text throws instead of changing over: the earlier texts are
        // already in the frame and would be written a second time.
        check(hr, "writing the PNG's texts", what);
      }
    }
  }
  if (IsEqualGUID(wanted, GUID_WICPixelFormat32bppBGRA)) {
    check(frame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(width) * 4,
                             static_cast<UINT>(bgra.size()), const_cast<BYTE*>(bgra.data())),
          "encoding", what);
  } else {
    Com<IWICFormatConverter> converter;
    check(factory->CreateFormatConverter(converter.put()), "encoding", what);
    check(converter->Initialize(source.get(), wanted, WICBitmapDitherTypeNone, nullptr, 0.0,
                                WICBitmapPaletteTypeCustom),
          "encoding", what);
    WICRect all{0, 0, width, height};
    check(frame->WriteSource(converter.get(), &all), "encoding", what);
  }
  check(frame->Commit(), "encoding", what);
  check(encoder->Commit(), "encoding", what);
  // The bytes are taken after both commits, since the encoder may hold back output until then.
  std::string bytes = stream_bytes(stream.get(), what);
  return own_text_chunks ? with_text_chunks(std::move(bytes), png_text) : bytes;
}

// Nullopt means the file could not be read or is not a PNG; a PNG without texts gives an empty
// list. A key that occurs twice is returned twice, in the order of the blocks.
std::optional<WicPngTexts> wic_png_text(const std::string& path) {
  try {
    ComScope com;
    Com<IWICImagingFactory> factory;
    make_factory(factory, path);
    Com<IWICBitmapDecoder> decoder;
    const std::wstring wide = wide_path(path);
    check(factory->CreateDecoderFromFilename(wide.c_str(), nullptr, GENERIC_READ,
                                             WICDecodeMetadataCacheOnDemand, decoder.put()),
          "decoding", path);
    GUID container{};
    check(decoder->GetContainerFormat(&container), "decoding", path);
    if (!IsEqualGUID(container, GUID_ContainerFormatPng)) return std::nullopt;
    Com<IWICBitmapFrameDecode> frame;
    check(decoder->GetFrame(0, frame.put()), "decoding", path);
    // Every tEXt chunk, whatever its key: each is a metadata block of its
    // own holding the key and the text. (The query reader answers
    // "/tEXt/{str=KEY}" for a key known beforehand, but under Wine its
    // enumerator names no block, so it cannot list the keys.)
    Com<IWICMetadataBlockReader> blocks;
    check(frame->QueryInterface(IID_IWICMetadataBlockReader,
                                reinterpret_cast<void**>(blocks.put())),
          "reading the PNG's texts", path);
    UINT count = 0;
    check(blocks->GetCount(&count), "reading the PNG's texts", path);
    WicPngTexts texts;
    for (UINT i = 0; i < count; ++i) {
      Com<IWICMetadataReader> block;
      // From here on a block that cannot be read is passed over rather than thrown for, so one bad
      // chunk does not cost the caller the other texts.
      if (FAILED(blocks->GetReaderByIndex(i, block.put()))) continue;
      GUID format{};
      if (FAILED(block->GetMetadataFormat(&format)) ||
          !IsEqualGUID(format, GUID_MetadataFormatChunktEXt)) {
        continue;
      }
      UINT items = 0;
      if (FAILED(block->GetCount(&items))) continue;
      for (UINT j = 0; j < items; ++j) {
        PROPVARIANT schema, id, value;
        ::PropVariantInit(&schema);
        ::PropVariantInit(&id);
        ::PropVariantInit(&value);
        // In a tEXt block the id is the key and the value is the text; an item where either is not
        // a plain string is left out. The strings are copied into `texts` before the three
        // variants are cleared, which frees what WIC allocated for this item.
        if (SUCCEEDED(block->GetValueByIndex(j, &schema, &id, &value)) && id.vt == VT_LPSTR &&
            id.pszVal && value.vt == VT_LPSTR && value.pszVal) {
          texts.emplace_back(id.pszVal, value.pszVal);
        }
        ::PropVariantClear(&schema);
        ::PropVariantClear(&id);
        ::PropVariantClear(&value);
      }
    }
    return texts;
  } catch (const PlatformError&) {
    return std::nullopt;
  }
}

}  // namespace mirval
