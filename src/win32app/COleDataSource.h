#pragma once

#include <windows.h>
#include <ole2.h>

namespace markhaul {

// A data object that offers one global memory block in one clipboard format, as the clipboard's
// owner. Reference counted: it goes when the clipboard and every other holder have let go.
class COleDataSource final : public IDataObject {
public:
    COleDataSource() = default;
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    // Takes the block over and offers it as format, on global memory, content aspect, all pages.
    void CacheGlobalData(CLIPFORMAT format, HGLOBAL block);
    // Places this source on the clipboard; the system's status code, S_OK on success.
    HRESULT SetClipboard();
    // The next GetData hands over the block itself, not a copy, and the source offers nothing
    // after it: for the last request, the clipboard's flush, which would otherwise copy it once more.
    void HandOverOnNextGetData() { m_bHandOver = true; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDataObject
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** advises) override;

private:
    ~COleDataSource();

    LONG m_nRefs = 1;
    FORMATETC m_format{};
    HGLOBAL m_hBlock = nullptr;
    bool m_bHandOver = false;
};

} // namespace markhaul
