/* A slow disk for the programs it is preloaded into (LD_PRELOAD): every open
 * and every read of a file below SLOWDISK_DIR takes SLOWDISK_MS milliseconds
 * first, as on a network share or a failing drive. Opens and reads through
 * the C library's streams (fopen, which the tag library uses) are slowed as
 * well, each time the stream goes to the file. Only reading is meant: a
 * stream opened here has no file descriptor of its own.
 *   SLOWDISK_STARTS  a file that gets one line for each process that loads
 *                    this ("<pid> <program>"), to count workers started.
 *   SLOWDISK_ONLY    the name of the one program slowed (others that load
 *                    this go at their own pace). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#define MOST_FDS 65536

static const char* g_dir;
static size_t g_dirLength;
static long g_ms;
static unsigned char g_slow[MOST_FDS / 8];

__attribute__((constructor)) static void Begin(void)
{
    g_dir = getenv("SLOWDISK_DIR");
    g_dirLength = g_dir ? strlen(g_dir) : 0;
    g_ms = getenv("SLOWDISK_MS") ? atol(getenv("SLOWDISK_MS")) : 300;
    char self[512] = "";
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = '\0';
    const char* only = getenv("SLOWDISK_ONLY");
    const char* name = strrchr(self, '/') ? strrchr(self, '/') + 1 : self;
    if (only && strcmp(only, name) != 0)
        g_dirLength = 0;
    const char* starts = getenv("SLOWDISK_STARTS");
    if (starts) {
        const int fd = ((int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open"))(
            starts, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            char line[600];
            const int length = snprintf(line, sizeof line, "%d %s\n", (int)getpid(), self);
            if (write(fd, line, (size_t)length) < 0)
                perror("slowdisk");
            close(fd);
        }
    }
}

static int Below(const char* path)
{
    return g_dirLength > 0 && path && strncmp(path, g_dir, g_dirLength) == 0
           && (path[g_dirLength] == '/' || path[g_dirLength] == '\0');
}

static void Wait(void)
{
    struct timespec t = {g_ms / 1000, (g_ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

static void Mark(int fd, int slow)
{
    if (fd < 0 || fd >= MOST_FDS)
        return;
    if (slow)
        g_slow[fd / 8] |= (unsigned char)(1u << (fd % 8));
    else
        g_slow[fd / 8] &= (unsigned char)~(1u << (fd % 8));
}

static int Slow(int fd)
{
    return fd >= 0 && fd < MOST_FDS && (g_slow[fd / 8] & (1u << (fd % 8)));
}

#define NEXT(name, type) ((type)dlsym(RTLD_NEXT, name))

static int OpenAt(const char* name, int dirfd, const char* path, int flags, mode_t mode)
{
    const int slow = Below(path);
    if (slow)
        Wait();
    int fd;
    if (dirfd == AT_FDCWD && strcmp(name, "openat") != 0 && strcmp(name, "openat64") != 0)
        fd = NEXT(name, int (*)(const char*, int, ...))(path, flags, mode);
    else
        fd = NEXT(name, int (*)(int, const char*, int, ...))(dirfd, path, flags, mode);
    Mark(fd, slow);
    return fd;
}

int open(const char* path, int flags, ...)
{
    va_list list;
    va_start(list, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(list, mode_t) : 0;
    va_end(list);
    return OpenAt("open", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list list;
    va_start(list, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(list, mode_t) : 0;
    va_end(list);
    return OpenAt("open64", AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    va_list list;
    va_start(list, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(list, mode_t) : 0;
    va_end(list);
    return OpenAt("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    va_list list;
    va_start(list, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(list, mode_t) : 0;
    va_end(list);
    return OpenAt("openat64", dirfd, path, flags, mode);
}

int close(int fd)
{
    Mark(fd, 0);
    return NEXT("close", int (*)(int))(fd);
}

ssize_t read(int fd, void* buffer, size_t size)
{
    if (Slow(fd))
        Wait();
    return NEXT("read", ssize_t(*)(int, void*, size_t))(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t at)
{
    if (Slow(fd))
        Wait();
    return NEXT("pread", ssize_t(*)(int, void*, size_t, off_t))(fd, buffer, size, at);
}

ssize_t pread64(int fd, void* buffer, size_t size, off64_t at)
{
    if (Slow(fd))
        Wait();
    return NEXT("pread64", ssize_t(*)(int, void*, size_t, off64_t))(fd, buffer, size, at);
}

/* A stream below the folder: the real one, unbuffered, behind a stream whose
 * every trip to the file waits first. */
static ssize_t StreamRead(void* real, char* buffer, size_t size)
{
    Wait();
    const size_t n = fread(buffer, 1, size, (FILE*)real);
    return n == 0 && ferror((FILE*)real) ? -1 : (ssize_t)n;
}

static ssize_t StreamWrite(void* real, const char* buffer, size_t size)
{
    const size_t n = fwrite(buffer, 1, size, (FILE*)real);
    return n == 0 && size > 0 ? -1 : (ssize_t)n;
}

static int StreamSeek(void* real, off64_t* at, int whence)
{
    if (fseeko((FILE*)real, *at, whence) != 0)
        return -1;
    *at = ftello((FILE*)real);
    return 0;
}

static int StreamClose(void* real)
{
    return fclose((FILE*)real);
}

static FILE* OpenStream(const char* name, const char* path, const char* mode)
{
    FILE* real = NEXT(name, FILE* (*)(const char*, const char*))(path, mode);
    if (!real || !Below(path))
        return real;
    Wait();
    setvbuf(real, NULL, _IONBF, 0);
    const cookie_io_functions_t io = {StreamRead, StreamWrite, StreamSeek, StreamClose};
    FILE* slow = fopencookie(real, mode, io);
    if (!slow)
        fclose(real);
    return slow;
}

FILE* fopen(const char* path, const char* mode)
{
    return OpenStream("fopen", path, mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    return OpenStream("fopen64", path, mode);
}
