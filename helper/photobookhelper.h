#ifndef PHOTOBOOKHELPER_H
#define PHOTOBOOKHELPER_H

/* The installer helper library (helper.so): what an installer loads to check
 * a download's signer, fetch the store's logo, put the store's icon into the
 * program's executable, learn the antivirus product and unpack the data
 * appended to a file.
 *
 * Every text is a NUL-terminated 8-bit string in the ANSI code page
 * (Windows-1252). No call raises: a failure returns 0 (ZDecompressString and
 * zDecompressStringSized -1) and leaves its reason for helperLastError. Each
 * call starts by clearing that text, so after a call it holds that call's
 * failure or nothing. */

#ifdef __cplusplus
extern "C" {
#endif

/* The most that the unsized calls write, without the closing NUL. */
#define HELPER_ANTIVIRUS_NAME_MAX 255
#define HELPER_TEXT_MAX 65535

/* 1 when the file holds exactly one certificate entry whose signature
 * verifies against the system's trust store (OpenSSL's default paths) and
 * whose signer's display name equals expectedName byte for byte; else 0. */
int IsCompanySigningCertificate(const char *fileName, const char *expectedName);

/* Stores the store logo fileName (its folder part dropped) from the web
 * service at baseAddress (no trailing "/") in targetPath; 1 when stored,
 * 0 on any failure (the target then stays as it was). */
int DownLoad(const char *baseAddress, const char *fileName, const char *targetPath);

/* Replaces the icon group "MAINICON" of a Windows executable by the images
 * of an icon file; 1 on success, 0 on failure (the executable unchanged). */
int ChangeIconExe(const char *exePath, const char *iconPath);

/* Writes the installed antivirus product's name (empty when none) into
 * result, which must hold HELPER_ANTIVIRUS_NAME_MAX + 1 bytes. */
void HasAntivirus(char *result);

/* Reads the data trailer of sourcePath: its text goes into text (room for
 * HELPER_TEXT_MAX + 1 bytes), its stored file to blockPath and its archive's
 * files into the folder "RES" beside archivePath (either path may be empty
 * or NULL to skip it). 0 on success, -1 on failure (text then empty). */
int ZDecompressString(const char *sourcePath, char *text, const char *blockPath, const char *archivePath);

/* The calling thread's last failure text: copies at most size - 1 bytes and
 * a NUL into buffer; returns the whole text's length. */
int helperLastError(char *buffer, int size);

/* HasAntivirus into a buffer of size bytes: 1 when the name (and its NUL)
 * fit, else 0 with an empty result. */
int hasAntivirusSized(char *result, int size);

/* ZDecompressString with a text buffer of textSize bytes. */
int zDecompressStringSized(const char *sourcePath, char *text, int textSize, const char *blockPath,
                           const char *archivePath);

#ifdef __cplusplus
}
#endif

#endif
