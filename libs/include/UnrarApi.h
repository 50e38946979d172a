/*
 * UnrarApi.h - the C interface of libunrar.so, the RAR extraction library of Tobolar.
 *
 * A caller opens an archive (its first volume), reads the headers of its files one by one and, after
 * each header, extracts, tests or skips that file; then closes the archive. Volumes are found beside
 * the first one by name; a volume that is missing is asked for through the volume callback. Encrypted
 * archives need a password set before the encrypted data (or, with encrypted headers, before the first
 * header) is read.
 *
 * Formats: RAR 2.9-4.x ("Rar!\x1A\x07\x00") and RAR 5 ("Rar!\x1A\x07\x01\x00"), also inside a
 * self-extracting program. Solid RAR 4 archives and RAR 1.5/2.x compression are refused with
 * RAR_E_UNKNOWN_FORMAT and a reason (RARGetReason).
 *
 * Texts: every name, password and comment is NUL-terminated UTF-8.
 *
 * Threads: one handle is used by one thread at a time; the callbacks are made on that thread, from
 * inside RARReadHeader and RARProcessFile. The volume and data callbacks are per handle.
 *
 * Files: an extracted file is written under a temporary name in its folder and renamed into place only
 * when its size and checksum are right, so an error never leaves a wrong file under the entry's name.
 * Nothing is written outside the destination: leading separators are dropped, a ".." component refuses
 * the entry, no folder below the destination is entered through a symbolic link, and a link whose
 * target leaves the destination is not created. No setuid, setgid or sticky bit is restored.
 */
#ifndef UNRARAPI_H
#define UNRARAPI_H

#ifdef __cplusplus
extern "C" {
#endif

#define RAR_LIBRARY_FILE "libunrar.so"

/* Results of every call that returns a code. */
#define RAR_SUCCESS 0
#define RAR_E_END_ARCHIVE 10      /* no more file headers */
#define RAR_E_NO_MEMORY 11        /* not enough memory */
#define RAR_E_BAD_DATA 12         /* CRC error or damaged data (also a damaged header) */
#define RAR_E_BAD_ARCHIVE 13      /* not a RAR archive */
#define RAR_E_UNKNOWN_FORMAT 14   /* a variant this library cannot decode; see RARGetReason */
#define RAR_E_OPEN 15             /* the archive or a volume cannot be opened (also: volume refused) */
#define RAR_E_CREATE 16           /* an output file cannot be created, or its name is refused */
#define RAR_E_CLOSE 17            /* an output file cannot be completed */
#define RAR_E_READ 18             /* reading the archive failed */
#define RAR_E_WRITE 19            /* writing an output file failed */
#define RAR_E_SMALL_BUF 20        /* the comment did not fit into the buffer and was cut */
#define RAR_E_UNKNOWN 21          /* any other failure; also: a data callback answered "stop" */
#define RAR_E_MISSING_PASSWORD 22 /* encrypted, and no password was set */
#define RAR_E_REFERENCE 23        /* a link or file copy refers to a file that is not there */
#define RAR_E_BAD_PASSWORD 24     /* the password does not open the archive or the file */

/* RAROpenArchiveData.OpenMode */
#define RAR_OM_LIST 0    /* read headers only; RARProcessFile may only skip */
#define RAR_OM_EXTRACT 1 /* read headers, extract, test or skip each file */

/* RARProcessFile operations */
#define RAR_SKIP 0
#define RAR_TEST 1
#define RAR_EXTRACT 2

/* Volume callback modes */
#define RAR_VOL_ASK 0    /* the named volume is needed and was not found; answer > 0 to look again */
#define RAR_VOL_NOTIFY 1 /* the named volume has been opened; answer > 0 to go on */

/* RARHeaderData.Flags */
#define RAR_HF_SPLIT_BEFORE 0x01 /* the file began in an earlier volume (never set: parts are joined) */
#define RAR_HF_SPLIT_AFTER 0x02  /* likewise for a later volume */
#define RAR_HF_ENCRYPTED 0x04    /* the file's data is encrypted */
#define RAR_HF_SOLID 0x10        /* the file depends on the files before it */
#define RAR_HF_DIRECTORY 0x20    /* the entry is a folder */

/* RARHeaderData.HostOS */
#define RAR_HOST_MSDOS 0
#define RAR_HOST_WIN32 2
#define RAR_HOST_UNIX 3

/* Comment state (CmtState): 0 no comment, 1 read completely, or one of the result codes above
 * (RAR_E_SMALL_BUF: cut to the buffer; RAR_E_UNKNOWN_FORMAT / RAR_E_BAD_DATA: could not be decoded). */

/* Opening an archive. The caller fills ArcName, OpenMode and the comment buffer (CmtBuf may be NULL
 * with CmtBufSize 0); the library sets OpenResult, CmtSize (bytes of the comment placed in the buffer,
 * without the terminating NUL, which is added when there is room) and CmtState. */
struct RAROpenArchiveData {
    const char* ArcName;
    unsigned int OpenMode;
    unsigned int OpenResult;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
};

/* One file's header. RARReadHeader fills every field except the comment buffer, which the caller may
 * point at a buffer (files carry no comments of their own in the formats read: CmtSize and CmtState
 * are set to 0). Sizes are the low 32 bits of the real ones; FileTime is an MS-DOS date and time
 * (date in the high half, local time); FileAttr is the host's attributes (Unix mode for RAR_HOST_UNIX,
 * DOS attributes otherwise); FileName is the path inside the archive with "/" as the separator. */
struct RARHeaderData {
    char ArcName[260];
    char FileName[260];
    unsigned int Flags;
    unsigned int PackSize;
    unsigned int UnpSize;
    unsigned int HostOS;
    unsigned int FileCRC;
    unsigned int FileTime;
    unsigned int UnpVer;
    unsigned int Method;
    unsigned int FileAttr;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
};

/* Called with the name of a volume and a mode (RAR_VOL_ASK, RAR_VOL_NOTIFY). An answer of 0 or less
 * stops: the call in progress returns RAR_E_OPEN. */
typedef int (*RARChangeVolProc)(char* ArcName, int Mode);
/* Called with every block of unpacked data of the file being extracted or tested. An answer of 0 or
 * less stops: the file is not kept and RARProcessFile returns RAR_E_UNKNOWN. */
typedef int (*RARProcessDataProc)(unsigned char* Addr, int Size);

/* Opens the archive. Returns a handle, or NULL with OpenResult set (RAR_E_OPEN, RAR_E_BAD_ARCHIVE,
 * RAR_E_UNKNOWN_FORMAT, RAR_E_NO_MEMORY). The comment is read here when the headers are not
 * encrypted. */
void* RAROpenArchive(struct RAROpenArchiveData* ArchiveData);
/* Closes the archive and every volume; the handle is invalid afterwards. Returns RAR_SUCCESS. */
int RARCloseArchive(void* Handle);
/* Reads the next file's header. RAR_SUCCESS, RAR_E_END_ARCHIVE after the last one, or an error:
 * RAR_E_MISSING_PASSWORD / RAR_E_BAD_PASSWORD when the headers are encrypted, RAR_E_BAD_DATA for a
 * damaged header, RAR_E_OPEN when a volume was refused. After a failed header every later call fails. */
int RARReadHeader(void* Handle, struct RARHeaderData* HeaderData);
/* Processes the file of the last header: skips it (RAR_SKIP), checks it (RAR_TEST) or writes it
 * (RAR_EXTRACT) below DestPath (NULL or "": the current folder) under its path in the archive.
 * DestName must be NULL: writing under another name is not offered (RAR_E_CREATE). */
int RARProcessFile(void* Handle, int Operation, char* DestPath, char* DestName);
void RARSetChangeVolProc(void* Handle, RARChangeVolProc ChangeVolProc);
void RARSetProcessDataProc(void* Handle, RARProcessDataProc ProcessDataProc);
/* The password for the encrypted headers and files read from now on (NULL clears it). The library
 * keeps its own copy and wipes it when replaced or closed. */
void RARSetPassword(void* Handle, char* Password);
/* Why the last call on the handle failed, as a sentence for the user (UTF-8, owned by the handle,
 * valid until the next call), or "" when there is no more to say than the result code. */
const char* RARGetReason(void* Handle);
/* The language of those sentences for the whole process: English when English is not 0, else Polish
 * (the default). */
void RARSetEnglishReasons(int English);

#ifdef __cplusplus
}
#endif

#endif
