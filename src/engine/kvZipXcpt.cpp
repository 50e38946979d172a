/*
 * Builds the engine's exceptions from a ready text or from a message id whose text GetMsg looks up
 * and formats with numbers and texts, a disk number or a drive. When an id has no text, the
 * message instead names the id, and the disk or drive if one was given, and ends with
 * kResourceRemark.
 */
#include "kvZipXcpt.h"

#include <utility>

const char* const EZipMaster::kResourceRemark = "\nkvZipMsgXX.res is probably not linked to the executable";

EZipMaster::EZipMaster(std::string text, bool showInDialog)
    : message_(std::move(text)), messageId_(0), showInDialog_(showInDialog) {}

EZipMaster::EZipMaster(int id, bool showInDialog) : messageId_(id), showInDialog_(showInDialog) {
    message_ = GetMsg(id);
    // For example id 42 with no text gives "id = 42 " followed by the remark, which begins on a
    // new line.
    if (message_.empty())
        message_ = FormatMsgArgs("id = %d %s", id, kResourceRemark);
}

EZipMaster EZipMaster::FromArgs(int id, const std::vector<FmtArg>& args) {
    EZipMaster ex;
    ex.messageId_ = id;
    std::string fmt = GetMsg(id);
    // The format arguments are used only when the text exists; otherwise they are dropped and only
    // the id is shown.
    ex.message_ = fmt.empty() ? FormatMsgArgs("id = %d %s", id, kResourceRemark) : FormatMsg(fmt, args);
    return ex;
}

EZipMaster EZipMaster::Disk(int id, int8_t disk) {
    EZipMaster ex;
    ex.messageId_ = id;
    std::string fmt = GetMsg(id);
    ex.message_ = fmt.empty() ? FormatMsgArgs("id = %d [disk = %d]%s", id, disk, kResourceRemark)
                              : FormatMsgArgs(fmt, disk);
    return ex;
}

EZipMaster EZipMaster::Drive(int id, const std::string& drive) {
    EZipMaster ex;
    ex.messageId_ = id;
    std::string fmt = GetMsg(id);
    ex.message_ = fmt.empty() ? FormatMsgArgs("id = %d [drive = %s]%s", id, drive, kResourceRemark)
                              : FormatMsgArgs(fmt, drive);
    return ex;
}
