// Message ids of the ZIP engine. Every text the engine shows or reports is looked up by one of these
// numbers (kvZipStrs.h); an EZipMaster carries one. The prefix names the area that uses the message:
// GE general, PW passwords, LI directory reading, ZB dialog button captions, AD add, EX extract,
// LD library loading, SF self-extractor, CZ conversion, DS multi-volume (disk span), ER erase,
// ST names of internal steps (progress kind 15), TM trace notes, RR the RAR component's errors.
//
// Also here: the dialog contexts that pick a dialog's kind (bits 16-20) and number (bits 0-15).
#pragma once

// General.
constexpr int GE_FatalZip = 10101;
constexpr int GE_NoZipSpecified = 10102;
constexpr int GE_NoMem = 10103;
constexpr int GE_WrongPassword = 10104;
constexpr int GE_CopyFile = 10105;
constexpr int GE_Except = 10106;
constexpr int GE_RangeError = 10110;
constexpr int GE_TempZip = 10111;
constexpr int GE_EventEx = 10113;
constexpr int GE_DLLAbort = 10118;
constexpr int GE_DLLBusy = 10119;
constexpr int GE_DLLCancel = 10120;
constexpr int GE_DLLMem = 10121;
constexpr int GE_DLLStruct = 10122;
constexpr int GE_DLLEvent = 10123;
constexpr int GE_DLLCritical = 10124;
constexpr int GE_Unknown = 10125;
constexpr int GE_Skipped = 10126;

// Why the decompressor skipped an entry, in words (SkipReasonText).
constexpr int SK_CrcError = 10130;
constexpr int SK_WrongPassword = 10131;
constexpr int SK_Exists = 10132;
constexpr int SK_DiskFull = 10133;
constexpr int SK_Damaged = 10134;
constexpr int SK_Unsupported = 10135;
constexpr int SK_UnsafePath = 10136;
constexpr int SK_ReadWrite = 10137;
constexpr int SK_NotFresher = 10138;

// Passwords.
constexpr int PW_UnattAddPWMiss = 10150;
constexpr int PW_UnattExtPWMiss = 10151;
constexpr int PW_Caption = 10154;
constexpr int PW_MessageEnter = 10155;
constexpr int PW_MessageConfirm = 10156;
// A password with more characters than the libraries take: refused, never cut.
constexpr int PW_TooLong = 10157;

// Directory reading.
constexpr int LI_ReadZipError = 10201;
constexpr int LI_ErrorUnknown = 10202;
constexpr int LI_WrongZipStruct = 10203;
constexpr int LI_GarbageAtEOF = 10204;
constexpr int LI_FileTooBig = 10205;
// The end record counts other entries than the directory holds (a warning: every entry is read).
constexpr int LI_CountMismatch = 10206;
// The same found by an operation that copies the directory on: it refuses the archive.
constexpr int LI_CountRefused = 10207;
// More entries than an archive without ZIP64 can count.
constexpr int LI_TooManyEntries = 10208;

// Dialog button captions: ZB_Yes + position of the button (TMsgDlgBtn).
constexpr int ZB_Yes = 10220;
constexpr int ZB_No = 10221;
constexpr int ZB_OK = 10222;
constexpr int ZB_Cancel = 10223;
constexpr int ZB_Abort = 10224;
constexpr int ZB_Retry = 10225;
constexpr int ZB_Ignore = 10226;
constexpr int ZB_CancelAll = 10227;
constexpr int ZB_NoToAll = 10228;
constexpr int ZB_YesToAll = 10229;

// Add.
constexpr int AD_NothingToZip = 10301;
constexpr int AD_UnattPassword = 10302;
constexpr int AD_NoFreshenUpdate = 10303;
constexpr int AD_DestDirMissing = 10308;

// Extract.
constexpr int EX_FatalUnZip = 10501;
constexpr int EX_UnAttPassword = 10502;
constexpr int EX_NoExtrDir = 10504;

// Library loading.
constexpr int LD_LoadErr = 10650;
constexpr int LD_BadDll = 10651;
constexpr int LD_DllLoaded = 10652;
constexpr int LD_DllUnloaded = 10653;

// The RAR component's error texts: the id is RR_ErrorBase + the library's result code (RAR_E_END_ARCHIVE
// 10 to RAR_E_BAD_PASSWORD 24, and 50 for a missing library).
constexpr int RR_ErrorBase = 10700;

// Self-extractor.
constexpr int SF_NoStub = 10802;
constexpr int SF_NotSupported = 10804;
constexpr int SF_MsgTooLong = 10805;
constexpr int SF_DefPathTooLong = 10806;
constexpr int SF_DlgTitleTooLong = 10807;
constexpr int SF_CmdLineTooLong = 10808;
constexpr int SF_FBkPathTooLong = 10809;

// Conversion.
constexpr int CZ_NoExeSpecified = 10902;
constexpr int CZ_BrowseError = 10903;

// Multi-volume archives and the ZIP records they copy.
constexpr int DS_NoInFile = 11001;
constexpr int DS_FileOpen = 11002;
constexpr int DS_NotaDrive = 11003;
constexpr int DS_DriveNoMount = 11004;
constexpr int DS_NoVolume = 11005;
constexpr int DS_NoMem = 11006;
constexpr int DS_Canceled = 11007;
constexpr int DS_FailedSeek = 11008;
constexpr int DS_NoOutFile = 11009;
constexpr int DS_NoWrite = 11010;
constexpr int DS_EOCBadRead = 11011;
constexpr int DS_LOHBadRead = 11012;
constexpr int DS_CEHBadRead = 11013;
constexpr int DS_LOHWrongSig = 11014;
constexpr int DS_CEHWrongSig = 11015;
constexpr int DS_LONameLen = 11016;
constexpr int DS_CENameLen = 11017;
constexpr int DS_LOExtraLen = 11018;
constexpr int DS_CEExtraLen = 11019;
constexpr int DS_DataDesc = 11020;
constexpr int DS_ZipData = 11021;
constexpr int DS_CECommentLen = 11022;
constexpr int DS_EOArchComLen = 11023;
constexpr int DS_ErrorUnknown = 11024;
constexpr int DS_NoUnattSpan = 11025;
constexpr int DS_EntryLost = 11026;
constexpr int DS_NoTempFile = 11027;
constexpr int DS_LOHBadWrite = 11028;
constexpr int DS_CEHBadWrite = 11029;
constexpr int DS_EOCBadWrite = 11030;
constexpr int DS_ExtWrongSig = 11031;
constexpr int DS_NoDiskSpace = 11032;
constexpr int DS_InsertDisk = 11033;
constexpr int DS_InsertVolume = 11034;
constexpr int DS_InDrive = 11035;
constexpr int DS_NoValidZip = 11036;
constexpr int DS_FirstInSet = 11037;
constexpr int DS_NotLastInSet = 11038;
constexpr int DS_AskDeleteFile = 11039;
constexpr int DS_AskPrevFile = 11040;
constexpr int DS_NoSFXSpan = 11041;
constexpr int DS_CECommentBadRead = 11044;
constexpr int DS_FirstFileOnHD = 11045;
constexpr int DS_InsertAVolume = 11046;
constexpr int DS_CopyCentral = 11047;
constexpr int DS_LastPartLeft = 11050;
// A removable disk that could not be labelled: the set's volumes carry their numbers in their names.
constexpr int DS_NoVolumeNumbered = 11051;
// A largest volume size below the least room a volume must have: no volume could be written.
constexpr int DS_VolumeTooSmall = 11052;

// Erasing a disk.
constexpr int ER_Erase = 11101;
constexpr int ER_Confirm = 11102;
// What a wipe would take: the medium, its label and size, and how many files and bytes go.
constexpr int ER_EraseDetails = 11103;
// The second question before wiping a large or full medium, answered by typing the medium's name.
constexpr int ER_EraseTyped = 11104;

// Names of internal steps: ST_Base + the step code of a progress report of kind 15.
constexpr int ST_Base = 11400;
constexpr int ST_ResetArchiveBit = 11401;
constexpr int ST_CopyZipFile = 11402;
constexpr int ST_SFX = 11403;
constexpr int ST_Unknown = 11404;
constexpr int ST_Finalise = 11405;
constexpr int ST_Copying = 11406;
constexpr int ST_CentralDirectory = 11407;
constexpr int ST_Checking = 11408;
constexpr int ST_LoadingDirectory = 11409;
constexpr int ST_JoiningSplit = 11410;
constexpr int ST_SplittingZip = 11411;

// Trace notes.
constexpr int TM_Erasing = 11600;
constexpr int TM_Deleting = 11601;
constexpr int TM_GetNewDisk = 11602;

// Dialog kinds, stored in bits 16-20 of a dialog context. Kind bits 0 act as a warning, kinds above
// the password kind as the password kind (see ZipDialogKind).
constexpr int zmtWarning = 0x10;
constexpr int zmtError = 0x11;
constexpr int zmtInformation = 0x12;
constexpr int zmtConfirmation = 0x13;
constexpr int zmtPassword = 0x14;

constexpr int ZipDialogContext(int kind, int number) {
    return (kind << 16) | (number & 0xFFFF);
}
constexpr int ZipDialogNumber(int context) {
    return context & 0xFFFF;
}
constexpr int ZipDialogKind(int context) {
    int kind = (context >> 16) & 0x1F;
    if (kind < zmtWarning)
        return zmtWarning;
    return kind > zmtPassword ? zmtPassword : kind;
}

// Contexts the engine uses.
constexpr int DHC_ZipMessage = ZipDialogContext(zmtInformation, 10000);
constexpr int DHC_ExMessage = ZipDialogContext(zmtError, 10001);
constexpr int DHC_ExtrPwrd = ZipDialogContext(zmtPassword, 10003);
constexpr int DHC_AddPwrd1 = ZipDialogContext(zmtPassword, 10004);
constexpr int DHC_AddPwrd2 = ZipDialogContext(zmtPassword, 10005);
constexpr int DHC_SpanNxtW = ZipDialogContext(zmtWarning, 10006);
constexpr int DHC_ConvertToSfx = 10007; // kind bits 0
constexpr int DHC_ConvertToZip = 10008; // kind bits 0
constexpr int DHC_SpanOvr = ZipDialogContext(zmtWarning, 10009);
constexpr int DHC_SpanNxtE = ZipDialogContext(zmtError, 10010);
constexpr int DHC_SpanNoOut = ZipDialogContext(zmtWarning, 10011);
constexpr int DHC_SpanSpace = ZipDialogContext(zmtError, 10012);
constexpr int DHC_WrtSpnDel = ZipDialogContext(zmtError, 10013);
constexpr int DHC_FormErase = ZipDialogContext(zmtWarning, 10015);
// The typed confirmation of a wipe: an edit like the password prompt's, showing what is typed.
constexpr int DHC_FormEraseTyped = ZipDialogContext(zmtPassword, 10016);
