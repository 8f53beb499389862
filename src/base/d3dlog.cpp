#include "base/d3dlog.h"

#include "platform/d3d9/d3d9types.h"
#include "platform/d3d9/dxerr.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace
{
// "w" until the first line of the run has been written, then "a": each run starts a fresh log. ("e": the
// descriptor is not passed on to programs this one starts.)
const char* s_pLogOpenMode = "we";

const char* const kLogPath = "logs\\d3d.log";
const char* const kLogRule = "====================================================\n";

// The log stays open for appending between lines; finding its path without regard to case and opening it
// again for every line cost more than the line itself. It is opened again when the current folder is
// another one (the path is relative) or the file has been removed, so lines never go to a file nobody can
// read. Recursive: the crash handler logs from a signal on whatever thread faulted, even inside a line.
std::recursive_mutex s_LogMutex;
FILE* s_pLogFile = nullptr;
dev_t s_nLogFolderDevice = 0;
ino_t s_nLogFolderInode = 0;

void CloseLogFile()
{
    if (s_pLogFile)
        fclose(s_pLogFile);
    s_pLogFile = nullptr;
}

// The open log for the current folder, opening it when needed; null when it cannot be opened.
FILE* LogFile()
{
    struct stat folder;
    if (stat(".", &folder) != 0)
    {
        CloseLogFile();
        return nullptr;
    }
    if (s_pLogFile)
    {
        struct stat file;
        if (folder.st_dev == s_nLogFolderDevice && folder.st_ino == s_nLogFolderInode &&
            fstat(fileno(s_pLogFile), &file) == 0 && file.st_nlink > 0)
            return s_pLogFile;
        CloseLogFile();
    }
    std::string path;
    ResolvePlatformPath(kLogPath, path, true);
    s_pLogFile = fopen(path.c_str(), s_pLogOpenMode);
    s_nLogFolderDevice = folder.st_dev;
    s_nLogFolderInode = folder.st_ino;
    return s_pLogFile;
}
} // namespace

void ResetD3DLog()
{
    std::lock_guard<std::recursive_mutex> lock(s_LogMutex);
    CloseLogFile();
    s_pLogOpenMode = "we";
}

void D3DLogPrintf(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args); // longer text is cut to 511 characters
    va_end(args);

    {
        std::lock_guard<std::recursive_mutex> lock(s_LogMutex);
        if (FILE* file = LogFile())
        {
            const bool startedAnew = s_pLogOpenMode[0] == 'w';
            if (startedAnew)
            {
                SYSTEMTIME now;
                GetLocalTime(&now);
                s_pLogOpenMode = "ae";
                fputs(kLogRule, file);
                fputs("D3D Error Log - Vesk Realm\n", file);
                fprintf(file, "Compile Time: %s %s\n", __DATE__, __TIME__);
                fprintf(file, "Run Time: %02u/%02u/%04u %02i:%02i\n", unsigned(now.wMonth), unsigned(now.wDay),
                        unsigned(now.wYear), int(now.wHour), int(now.wMinute));
                fputs(kLogRule, file);
            }
            fputs(line, file);
            // Every line reaches the file at once, so the log is complete even after an abrupt end.
            fflush(file);
            // The file that was started anew is kept open in append mode only, so lines other processes
            // append (a crash report from a child) are never written over.
            if (startedAnew)
                CloseLogFile();
        }
    }
    OutputDebugStringA(line);
}

bool CheckHResult(HRESULT result, const char* sourceFile, int line)
{
    if (result == 0)
        return false;
    D3DLogPrintf("%s(%i): %s - %s\n", sourceFile, line, DXGetErrorString9A(result), DXGetErrorDescription9A(result));
    return result < 0;
}

const char* FormatName(DWORD format)
{
    switch (format)
    {
#define VESK_FORMAT_NAME(f)                                                                                  \
    case f:                                                                                                  \
        return #f;
        VESK_FORMAT_NAME(D3DFMT_R8G8B8)
        VESK_FORMAT_NAME(D3DFMT_A8R8G8B8)
        VESK_FORMAT_NAME(D3DFMT_X8R8G8B8)
        VESK_FORMAT_NAME(D3DFMT_R5G6B5)
        VESK_FORMAT_NAME(D3DFMT_X1R5G5B5)
        VESK_FORMAT_NAME(D3DFMT_A1R5G5B5)
        VESK_FORMAT_NAME(D3DFMT_A4R4G4B4)
        VESK_FORMAT_NAME(D3DFMT_R3G3B2)
        VESK_FORMAT_NAME(D3DFMT_A8)
        VESK_FORMAT_NAME(D3DFMT_A8R3G3B2)
        VESK_FORMAT_NAME(D3DFMT_X4R4G4B4)
        VESK_FORMAT_NAME(D3DFMT_A2B10G10R10)
        VESK_FORMAT_NAME(D3DFMT_G16R16)
        VESK_FORMAT_NAME(D3DFMT_A8P8)
        VESK_FORMAT_NAME(D3DFMT_P8)
        VESK_FORMAT_NAME(D3DFMT_L8)
        VESK_FORMAT_NAME(D3DFMT_A8L8)
        VESK_FORMAT_NAME(D3DFMT_A4L4)
        VESK_FORMAT_NAME(D3DFMT_V8U8)
        VESK_FORMAT_NAME(D3DFMT_L6V5U5)
        VESK_FORMAT_NAME(D3DFMT_X8L8V8U8)
        VESK_FORMAT_NAME(D3DFMT_Q8W8V8U8)
        VESK_FORMAT_NAME(D3DFMT_V16U16)
        VESK_FORMAT_NAME(D3DFMT_A2W10V10U10)
        VESK_FORMAT_NAME(D3DFMT_D16_LOCKABLE)
        VESK_FORMAT_NAME(D3DFMT_D32)
        VESK_FORMAT_NAME(D3DFMT_D15S1)
        VESK_FORMAT_NAME(D3DFMT_D24S8)
        VESK_FORMAT_NAME(D3DFMT_D24X8)
        VESK_FORMAT_NAME(D3DFMT_D24X4S4)
        VESK_FORMAT_NAME(D3DFMT_D16)
        VESK_FORMAT_NAME(D3DFMT_VERTEXDATA)
        VESK_FORMAT_NAME(D3DFMT_INDEX16)
        VESK_FORMAT_NAME(D3DFMT_INDEX32)
        VESK_FORMAT_NAME(D3DFMT_DXT1)
        VESK_FORMAT_NAME(D3DFMT_DXT2)
        VESK_FORMAT_NAME(D3DFMT_YUY2)
        VESK_FORMAT_NAME(D3DFMT_DXT3)
        VESK_FORMAT_NAME(D3DFMT_DXT4)
        VESK_FORMAT_NAME(D3DFMT_DXT5)
        VESK_FORMAT_NAME(D3DFMT_UYVY)
#undef VESK_FORMAT_NAME
    default:
        return "???";
    }
}
