// Test side of the stub compression library: opens the stub file the engine will load (so both share
// one copy of it), resets it, and offers its control functions and a few readers of what it recorded.
#pragma once

#include "StubLib.h"
#include "kvZipLibApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <stdexcept>
#include <string>
#include <vector>

inline std::string StubLibDir() {
    return TOBOLAR_STUBLIB_DIR;
}

class StubControl {
public:
    // `file`: "libzipdll.so" or "libunzdll.so" in the stub folder.
    explicit StubControl(const std::string& file)
        : handle_(dlopen((StubLibDir() + "/" + file).c_str(), RTLD_NOW)) {
        if (handle_ == nullptr)
            throw std::runtime_error(dlerror());
        Get(Reset, "StubReset");
        Get(SetVersions, "StubSetVersions");
        Get(SetResult, "StubSetResult");
        Get(WriteArchive, "StubWriteArchive");
        Get(AddRecord, "StubAddRecord");
        Get(CallCount, "StubCallCount");
        Get(AbortCount, "StubAbortCount");
        Get(AnswerCount, "StubAnswerCount");
        Get(Answer, "StubAnswer");
        Get(Block, "StubBlock");
        Get(SpecCount, "StubSpecCount");
        Get(Spec, "StubSpec");
        Get(Text, "StubText");
        Reset();
    }
    ~StubControl() { dlclose(handle_); }
    StubControl(const StubControl&) = delete;
    StubControl& operator=(const StubControl&) = delete;

    decltype(&StubReset) Reset = nullptr;
    decltype(&StubSetVersions) SetVersions = nullptr;
    decltype(&StubSetResult) SetResult = nullptr;
    decltype(&StubWriteArchive) WriteArchive = nullptr;
    decltype(&StubAddRecord) AddRecord = nullptr;
    decltype(&StubCallCount) CallCount = nullptr;
    decltype(&StubAbortCount) AbortCount = nullptr;
    decltype(&StubAnswerCount) AnswerCount = nullptr;
    decltype(&StubAnswer) Answer = nullptr;
    decltype(&StubBlock) Block = nullptr;
    decltype(&StubSpecCount) SpecCount = nullptr;
    decltype(&StubSpec) Spec = nullptr;
    decltype(&StubText) Text = nullptr;

    // The last command block as the library saw it.
    template <typename Cmd> Cmd LastBlock() const {
        const uint8_t* bytes = nullptr;
        const size_t size = Block(&bytes);
        Cmd cmd{};
        EXPECT_EQ(size, sizeof cmd);
        std::memcpy(&cmd, bytes, std::min(size, sizeof cmd));
        return cmd;
    }
    template <typename Rec> Rec SpecRecord(int index) const {
        const uint8_t* bytes = nullptr;
        const size_t size = Spec(index, &bytes);
        Rec rec{};
        EXPECT_EQ(size, sizeof rec);
        std::memcpy(&rec, bytes, std::min(size, sizeof rec));
        return rec;
    }
    // A recorded text; "<null>" when the field held no address.
    std::string TextOf(const std::string& key) const {
        const char* text = Text(key.c_str());
        return text ? std::string(text) : std::string("<null>");
    }
    // The record as answered, and the callback's result.
    KvzCallbackRec AnswerOf(int index, int32_t* result = nullptr) const {
        KvzCallbackRec rec{};
        const int32_t r = Answer(index, &rec);
        if (result)
            *result = r;
        return rec;
    }

private:
    template <typename F> void Get(F& function, const char* name) {
        function = reinterpret_cast<F>(dlsym(handle_, name));
        if (function == nullptr)
            throw std::runtime_error(std::string("stub without ") + name);
    }
    void* handle_;
};

// A callback record with an action word, arguments and a name in the text area.
inline KvzCallbackRec MakeRecord(uint32_t actionWord, int32_t a1, int32_t a2, const std::string& name = "",
                                 bool fromCompressor = false) {
    KvzCallbackRec rec{};
    rec.ActionWord = actionWord;
    rec.Arg1 = a1;
    rec.Arg2 = a2;
    rec.IsZip = fromCompressor ? 1 : 0;
    std::memcpy(rec.Area.Text, name.data(), std::min<size_t>(name.size(), KVZ_TEXT_MAX));
    return rec;
}
