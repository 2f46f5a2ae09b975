/*
 * Numbers the task types, states, confirmations, protocols, transfer types and option bits of a
 * transfer job, and tells which states end one. States are compared by order as well as by
 * equality, so their values matter beyond being distinct.
 */
#pragma once

#include <cstdint>

// The vocabulary shared by the transfer engine, its commands and its clients.

enum TaskType {
    TT_GET = 0,
    TT_GETBUF = 1,
    TT_GETBUF_STREAM = 2,
    TT_GETBUF_ZIPCHILD = 3,
    TT_UNUSED_4 = 4,
    TT_UNUSED_5 = 5,
    TT_GETFOLDER = 6,
    TT_GETFOLDERZIP = 7,
    TT_INFO = 8,
    TT_PUT = 9,
    TT_PUTFOLDER = 10,
    TT_UNUSED_11 = 11,
    TT_PUTBUF = 12,
    TT_MKD = 13,
    TT_RENAME = 14,
    TT_DELE = 15,
    TT_RMD = 16,
    TT_RMD_RECURSIVE = 17,
    TT_CHMOD = 18,
    TT_RDIR = 19,
    TT_POST = 20,
    TT_HTTPGET = 21,
    TT_CLOSE = 22
};

// ftpWorkerMsg::updateState takes the range ST_QUEUED to ST_PROGRESS (1 to 3) as a job a worker
// may still move, so renumbering changes that rule.
enum StateType {
    ST_PAUSED = 0,
    ST_QUEUED = 1,
    ST_STARTED = 2,
    ST_PROGRESS = 3,
    ST_DONE = 4,
    ST_UNUSED_5 = 5,
    ST_FAILED = 6,
    ST_CANCELLED = 7,
    ST_SKIPPED = 8
};

enum ConfirmType { CT_NONE = 0, CT_DEFAULT = 1, CT_ASK = 2, CT_RESUME = 4, CT_SKIP = 5 };

enum EFtpWorkerProtocols {
    PROT_FTP = 0,
    PROT_SFTP = 1,
    PROT_FTPS_IMPLICIT = 2,
    PROT_FTPS_EXPLICIT_SSL = 3,
    PROT_FTPS_EXPLICIT_TLS = 4,
    PROT_HTTP = 5,
    PROT_HTTPS = 6,
    PROT_CLOUDBERTH = 7
};

enum ETransferType { TRANSFER_ASCII = 0, TRANSFER_BINARY = 1, TRANSFER_AUTO = 2 };

typedef uint32_t FtpOptionFlags;
// Single bits, joined with |: FTPOPT_PASSIVE with FTPOPT_TEMP_NAME is 0x41.
enum : uint32_t {
    FTPOPT_PASSIVE = 0x1,
    FTPOPT_HIDDEN = 0x2,
    FTPOPT_SET_REMOTE_TIME = 0x4,
    FTPOPT_KEEP_REMOTE_TIME = 0x8,
    FTPOPT_REFRESH_LISTING = 0x10,
    FTPOPT_TEMP_NAME = 0x40,
    FTPOPT_POST_ATTACHMENT = 0x200,
    FTPOPT_POST_TO_FILE = 0x400,
    FTPOPT_CLIENT_FILE_BODY = 0x800,
    FTPOPT_AUTO_PASV_PORT = 0x1000,
    FTPOPT_KEEP_RAW = 0x2000,
    FTPOPT_FULL_PATHS = 0x4000,
    FTPOPT_UTF8 = 0x8000,
    FTPOPT_INSECURE = 0x20000
};

// Names each final state instead of testing for 4 and above, so ST_UNUSED_5 does not count as one.
inline bool IsFinalState(int state)
{
    return state == ST_DONE || state == ST_FAILED || state == ST_CANCELLED || state == ST_SKIPPED;
}
