/*
 * Decodes a JPEG file through libjpeg into tightly packed RGB rows; a fatal library error jumps
 * back into ReadJpeg, which cleans up and returns false.
 */
#include "support/jpegread.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace vesktest
{

namespace
{
struct ErrorManager
{
    // Must stay the first member: OnError casts libjpeg's pointer to it back to the whole
    // ErrorManager.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}
} // namespace

bool ReadJpeg(const std::string& path, JpegPicture& picture)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    jpeg_decompress_struct info;
    ErrorManager error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = OnError;
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Reading the header sets a default here, so the override comes after it and before
    // decompression starts.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    picture.width = info.output_width;
    picture.height = info.output_height;
    picture.rgb.assign(size_t(picture.width) * picture.height * 3, 0);
    while (info.output_scanline < info.output_height)
    {
        // Each read advances output_scanline; at width 4, scanline 2 starts at byte 2 * 4 * 3 =
        // 24.
        JSAMPROW row = picture.rgb.data() + size_t(info.output_scanline) * picture.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return true;
}

} // namespace vesktest
