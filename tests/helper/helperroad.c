/* The installer's road through the helper library: load helper.so with
 * dlopen, find every export and call each once as an installer does.
 *   helper_road <path of helper.so> <scratch folder> */
#include "photobookhelper.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <zlib.h>

/* A failed check only counts, so one run reports every failure; main turns the count into exit
   code 1 at the end. */
static int failures = 0;

/* The do/while makes the macro a single statement, so it can stand in an if without braces. The
   message arguments are evaluated only when the condition is false, and after it. */
#define CHECK(cond, ...)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            fprintf(stderr, "FAILED %s:%d: %s: ", __FILE__, __LINE__, #cond);                                          \
            fprintf(stderr, __VA_ARGS__);                                                                              \
            fprintf(stderr, "\n");                                                                                     \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)

/* dlsym returns a bare pointer, so the compiler cannot compare these types with the library's
   functions. They have to be kept in step with the exports by hand, or the calls below pass their
   arguments wrongly. */
typedef int (*SignerFn)(const char *, const char *);
typedef int (*DownLoadFn)(const char *, const char *, const char *);
typedef int (*IconFn)(const char *, const char *);
typedef void (*AntivirusFn)(char *);
typedef int (*TrailerFn)(const char *, char *, const char *, const char *);
typedef int (*LastErrorFn)(char *, int);
typedef int (*AntivirusSizedFn)(char *, int);
typedef int (*TrailerSizedFn)(const char *, char *, int, const char *, const char *);

static void *symbol(void *library, const char *name)
{
    /* A missing export is counted and gives NULL. main looks up every name first and leaves before
       the first call if one was missing, so no null pointer is called. */
    void *p = dlsym(library, name);
    CHECK(p != NULL, "%s is not exported", name);
    return p;
}

static void writeBytes(const char *path, const void *data, size_t n)
{
    FILE *f = fopen(path, "wb");
    if (!f || fwrite(data, 1, n, f) != n) {
        fprintf(stderr, "cannot write %s\n", path);
        /* Exit code 2 tells a test that could not be set up from a failed check, which gives 1. */
        exit(2);
    }
    fclose(f);
}

static void putLe(unsigned char *p, unsigned long v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = (unsigned char)(v >> (8 * i));
}

/* A file that ends in a data trailer: the text "hola", the block "blk" and
 * an empty zip archive. */
static void writeTrailerFile(const char *path)
{
    /* An empty zip is just the 22-byte end record: the signature, then zeros for the counts and
       sizes, which the initializer fills in. */
    static const unsigned char emptyZip[22] = {'P', 'K', 5, 6};
    unsigned char text[64], archive[64], out[256];
    /* The sizes go in as the room available and come back as the bytes used. Even with both arrays
       full the file takes 10 + 64 + 64 + 17 = 155 bytes, which fits in out. */
    uLongf textSize = sizeof text, archiveSize = sizeof archive;
    compress(text, &textSize, (const Bytef *)"hola", 4);
    compress(archive, &archiveSize, emptyZip, sizeof emptyZip);
    size_t n = 0;
    memcpy(out + n, "MZ-payload", 10);
    n += 10;
    memcpy(out + n, text, textSize);
    n += textSize;
    putLe(out + n, textSize, 2);
    n += 2;
    putLe(out + n, 0, 2); /* no first skipped block */
    n += 2;
    memcpy(out + n, "blk", 3);
    n += 3;
    putLe(out + n, 3, 4);
    n += 4;
    putLe(out + n, 0, 2); /* no second skipped block */
    n += 2;
    memcpy(out + n, archive, archiveSize);
    n += archiveSize;
    putLe(out + n, archiveSize, 4);
    n += 4;
    writeBytes(path, out, n);
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: helper_road <helper.so> <scratch folder>\n");
        return 2;
    }
    /* RTLD_NOW resolves all function references at load time, so an unresolved one shows up here
       and not in the middle of a later call. */
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    SignerFn signer = (SignerFn)symbol(library, "IsCompanySigningCertificate");
    DownLoadFn download = (DownLoadFn)symbol(library, "DownLoad");
    IconFn icon = (IconFn)symbol(library, "ChangeIconExe");
    AntivirusFn antivirus = (AntivirusFn)symbol(library, "HasAntivirus");
    TrailerFn trailer = (TrailerFn)symbol(library, "ZDecompressString");
    LastErrorFn lastError = (LastErrorFn)symbol(library, "helperLastError");
    AntivirusSizedFn antivirusSized = (AntivirusSizedFn)symbol(library, "hasAntivirusSized");
    TrailerSizedFn trailerSized = (TrailerSizedFn)symbol(library, "zDecompressStringSized");
    if (failures)
        return 1;

    const char *dir = argv[2];
    /* The result is ignored because the folder may already exist; if it cannot be used, writeBytes
       ends the run. */
    mkdir(dir, 0777);
    char path[4096], block[4096], archive[4096], res[4096], error[512];

    snprintf(path, sizeof path, "%s/plain.exe", dir);
    writeBytes(path, "MZ unsigned", 11);
    /* The signer, download and icon calls return 0 for failure, while the trailer calls return 0
       for success and -1 for failure. */
    CHECK(signer(path, "Velmora, S.L.") == 0, "an unsigned file passed the signer check");

    snprintf(block, sizeof block, "%s/logo.png", dir);
    /* The check relies on nothing listening on this local port, so it needs no network. */
    CHECK(download("http://127.0.0.1:9/lab", "C:\\logos\\logo.png", block) == 0, "a closed port gave a download");
    CHECK(lastError(error, sizeof error) > 0, "no failure text after a failed download");

    snprintf(block, sizeof block, "%s/missing.ico", dir);
    CHECK(icon(path, block) == 0, "a missing icon file was accepted");
    int length = lastError(error, sizeof error);
    CHECK(length > 0 && strstr(error, "missing.ico") != NULL, "failure text \"%s\"", error);
    char small[8];
    /* The return value is the length of the whole text, even when the buffer takes only 7
       characters and the terminator. Asking again with another buffer also shows that reading the
       text does not clear it. */
    CHECK(lastError(small, sizeof small) == length && strlen(small) == sizeof small - 1,
          "the failure text was not cut to the buffer");

    char name[HELPER_ANTIVIRUS_NAME_MAX + 1];
    memset(name, 'x', sizeof name);
    antivirus(name);
    CHECK(memchr(name, '\0', sizeof name) != NULL, "the antivirus name is not terminated");
    /* The name depends on the machine, so the expectation comes from the call before: one byte
       holds just the terminator, and the sized call may report 1 only if the full name was empty. */
    char tiny[1] = {'x'};
    const int fits = antivirusSized(tiny, sizeof tiny);
    CHECK(tiny[0] == '\0' && (fits == 1) == (name[0] == '\0'), "a one-byte buffer holds only an empty name");

    snprintf(path, sizeof path, "%s/setup.exe", dir);
    snprintf(block, sizeof block, "%s/block.bin", dir);
    snprintf(archive, sizeof archive, "%s/res.zip", dir);
    writeTrailerFile(path);
    char text[HELPER_TEXT_MAX + 1];
    /* The comma expression fetches the failure text only once the check has failed, so error holds
       the reason for this very call. */
    CHECK(trailer(path, text, block, archive) == 0, "the trailer was not read: %s",
          (lastError(error, sizeof error), error));
    CHECK(strcmp(text, "hola") == 0, "text \"%s\"", text);
    struct stat st;
    CHECK(stat(block, &st) == 0 && st.st_size == 3, "the block file was not written");
    snprintf(res, sizeof res, "%s/RES", dir);
    /* The archive has no entries, so the folder has to be made even when there is nothing to put
       in it. */
    CHECK(stat(res, &st) == 0 && S_ISDIR(st.st_mode), "no RES folder beside the archive");
    CHECK(stat(archive, &st) != 0, "the archive stayed");
    /* "hola" needs five bytes with its terminator, one more than this buffer has. */
    char four[4] = {'x', 'x', 'x', 'x'};
    CHECK(trailerSized(path, four, sizeof four, NULL, NULL) == -1 && four[0] == '\0',
          "a text longer than its buffer was written");
    CHECK(lastError(error, sizeof error) > 0, "no failure text for a short buffer");

    /* The function pointers point into the library and must not be used after this. */
    dlclose(library);
    if (failures) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    printf("helper road: every export answered\n");
    return 0;
}
