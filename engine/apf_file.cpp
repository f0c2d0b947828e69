// APF files: the signature test and the header readers.
#include "engine/unpacker.h"
#include "engine/unpack_steps.h"

#include <algorithm>
#include <memory>
#include <cstring>

using kfx::platform::InputFile;

namespace kfx {

int ChainReader::read(std::int64_t pos, TPageHeaderRec& header)
{
    constexpr std::size_t n = sizeof header;
    if (pos < 0)
        return -platform::kErrSeek;
    if (pos >= start_ && pos - start_ + n <= len_) {
        std::memcpy(&header, block_.data() + (pos - start_), n);
        last_ = pos;
        return 0;
    }
    // Headers a short hop apart: a block for the next ones too.
    const bool close = last_ >= 0 && pos > last_ && pos - last_ < static_cast<std::int64_t>(kBlock / 4);
    last_ = pos;
    std::size_t got = 0;
    if (close) {
        if (block_.empty())
            block_.resize(kBlock);
        start_ = pos;
        len_ = 0;
        if (const int e = file_.readAt(pos, block_.data(), kBlock, got))
            return -e;
        len_ = got;
        if (got < n)
            return -platform::kErrReadPastEnd;
        std::memcpy(&header, block_.data(), n);
        return 0;
    }
    if (const int e = file_.readAt(pos, &header, n, got))
        return -e;
    return got == n ? 0 : -platform::kErrReadPastEnd;
}

int openFaxFile(InputFile& file, const char* fileName, TFaxHeaderRec& header)
{
    if (fileName == nullptr || *fileName == '\0')
        return ecFileNotFound;
    if (const int e = file.open(fileName))
        return -e;
    TFaxHeaderRec read{};
    if (const int e = file.readExact(&read, sizeof read))
        return -e;
    header = read;
    return read.Signature == DefAPFSig ? ecOK : ecFaxBadFormat;
}

int openRecordInput(TUnpackFax& r, const char* fileName, InputFile& local, InputFile*& file, TFaxHeaderRec& header)
{
    if (!r.HoldInput) {
        file = &local;
        return openFaxFile(local, fileName, header);
    }
    if (!r.HeldInput || fileName == nullptr || r.HeldInputName != fileName) {
        r.HeldInput.reset();
        auto held = std::make_unique<InputFile>();
        TFaxHeaderRec read{};
        const int e = openFaxFile(*held, fileName, read);
        header = read;
        if (e != ecOK) {
            file = &local;
            return e;
        }
        // An index of the file as it was before goes.
        if (r.PageOffsets.file == fileName && r.PageOffsets.identity != held->identity())
            r.PageOffsets = {fileName, held->identity(), {}, read.FirstPageOffset};
        r.HeldInput = std::move(held);
        r.HeldInputName = fileName;
        r.HeldHeader = read;
    }
    file = r.HeldInput.get();
    header = r.HeldHeader;
    return ecOK;
}

int seekPageHeader(InputFile& file, const TFaxHeaderRec& faxHeader, unsigned page,
                   TPageHeaderRec& header)
{
    // 64-bit positions: a lying DataLength must not wrap around.
    std::int64_t pos = faxHeader.FirstPageOffset;
    TPageHeaderRec read{};
    ChainReader chain(file);
    for (unsigned i = 0; i < page; ++i) {
        // Hops read the header where it lies; the last leaves the file after it.
        if (i + 1 < page) {
            if (const int e = chain.read(pos, read))
                return e;
        } else {
            if (const int e = file.seek(pos))
                return -e;
            if (const int e = file.readExact(&read, sizeof read))
                return -e;
        }
        // A page cannot hold fewer than no bytes; a chain that turns back
        // would loop.
        if (read.DataLength < 0)
            return ecFaxBadFormat;
        pos += static_cast<std::int64_t>(sizeof read) + read.DataLength;
    }
    header = read;
    return ecOK;
}

int findPageHeader(InputFile& file, const TFaxHeaderRec& faxHeader, TUnpackFax::PageIndex& index,
                   const char* fileName, unsigned page, TPageHeaderRec& header, bool held)
{
    // A file held open by the operation was checked when it was opened.
    if (index.file != fileName || (!held && index.identity != file.identity()))
        index = {fileName, file.identity(), {}, faxHeader.FirstPageOffset};
    // The chain is walked on from where the index ends, once.
    TPageHeaderRec read{};
    ChainReader chain(file);
    while (index.offsets.size() < page) {
        const std::int64_t pos = index.offsets.empty() ? faxHeader.FirstPageOffset : index.next;
        if (const int e = chain.read(pos, read))
            return e;
        // A page cannot hold fewer than no bytes; a chain that turns back
        // would loop.
        if (read.DataLength < 0)
            return ecFaxBadFormat;
        index.offsets.push_back(pos);
        index.next = pos + static_cast<std::int64_t>(sizeof read) + read.DataLength;
    }
    if (const int e = file.seek(index.offsets[page - 1]))
        return -e;
    if (const int e = file.readExact(&read, sizeof read))
        return -e;
    header = read;
    return ecOK;
}

int pageHeaderOf(TUnpackFax& r, const char* fileName, unsigned page, TPageHeaderRec& header)
{
    if (page == 0)
        return ecBadArgument;
    InputFile local;
    InputFile* file = nullptr;
    TFaxHeaderRec faxHeader{};
    if (const int e = openRecordInput(r, fileName, local, file, faxHeader))
        return e;
    if (faxHeader.PageCount == 0)
        return ecNoPages;
    if (page > faxHeader.PageCount)
        return ecFaxBadFormat;
    return findPageHeader(*file, faxHeader, r.PageOffsets, fileName, page, header, file != &local);
}

int beginPage(TUnpackFax& r, const char* fileName, unsigned page)
{
    r.CurPage = page;
    r.BytesUnpacked = 0;
    r.BytesToUnpack = 0;
    TPageHeaderRec header{};
    if (const int e = pageHeaderOf(r, fileName, page, header))
        return e;
    r.BytesToUnpack = header.DataLength;
    return 0;
}

} // namespace kfx

bool awIsAnAPFFile(const char* FileName)
{
    InputFile file;
    TSigArray sig{};
    return file.open(FileName) == 0 && file.readExact(sig.data(), sig.size()) == 0 &&
           sig == DefAPFSig;
}

ApfFileKind awApfFileKind(const char* FileName)
{
    InputFile file;
    if (file.open(FileName) != 0)
        return ApfFileKind::Unreadable;
    TSigArray sig{};
    std::size_t got = 0;
    if (file.read(sig.data(), sig.size(), got) != 0)
        got = 0; // opens but reads nothing (a folder): nothing in it
    if (got == 0)
        return ApfFileKind::Empty;
    return got == sig.size() && sig == DefAPFSig ? ApfFileKind::Apf : ApfFileKind::NoSignature;
}

int upGetFaxHeader(TUnpackFax* /*Unpack*/, const char* FileName, TFaxHeaderRec& Header)
{
    InputFile file;
    return kfx::openFaxFile(file, FileName, Header);
}

int upGetPageHeader(TUnpackFax* Unpack, const char* FileName, unsigned Page,
                    TPageHeaderRec& Header)
{
    // Pages count from 1; page 0 names no page.
    if (Page == 0)
        return ecBadArgument;
    InputFile file;
    TFaxHeaderRec faxHeader{};
    if (const int e = kfx::openFaxFile(file, FileName, faxHeader))
        return e;
    if (Page > faxHeader.PageCount)
        return ecFaxBadFormat;
    // With a record, through its page index: page after page costs no walk
    // of the chain from its start.
    if (Unpack != nullptr)
        return kfx::findPageHeader(file, faxHeader, Unpack->PageOffsets, FileName, Page, Header, false);
    return kfx::seekPageHeader(file, faxHeader, Page, Header);
}
