// The error codes of the system. Engines return 0 or a negative code; the
// absolute value of a code identifies its message in the message table.
// File failures are the negated classic file error numbers (-2 file not
// found, -100 read past the end, ...: platform/file_io.h).
#pragma once

inline constexpr int ecOK = 0;
inline constexpr int ecFileNotFound = -2;
inline constexpr int ecOutOfMemory = -8;
inline constexpr int ecDeviceRead = -100;
inline constexpr int ecBadArgument = -1002;
inline constexpr int ecGotQuitMsg = -1003;
inline constexpr int ecFaxBadFormat = -8001;
inline constexpr int ecBadGraphicsFormat = -8002;
inline constexpr int ecConvertAbort = -8003;
inline constexpr int ecUnpackAbort = -8004;
inline constexpr int ecCantMakeBitmap = -8005;
inline constexpr int ecNoImageLoaded = -8050;
inline constexpr int ecNoImageBlockMarked = -8051;
inline constexpr int ecInvalidPageNumber = -8053;
inline constexpr int ecBmpTooTall = -8054;
// Images a format cannot hold.
inline constexpr int ecPcxTooLarge = -8101;
inline constexpr int ecTiffTooLarge = -8102;
inline constexpr int ecDcxTooManyPages = -8103;
// Outputs refused.
inline constexpr int ecOutputIsInput = -8104;
inline constexpr int ecOutputExists = -8105;
// A fax without pages: nothing to convert, print or show.
inline constexpr int ecNoPages = -8106;

// The range of the file error codes.
inline constexpr int ecFirstFileError = -2;
inline constexpr int ecLastFileError = -162;
