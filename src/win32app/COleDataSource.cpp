/*
 * Offers one block of global memory to OLE as a data object in a single format, for the clipboard
 * to hold. CacheGlobalData supplies the block, and without one QueryGetData refuses every request.
 * GetData passes each request through QueryGetData first, then delivers a copy or, once a
 * hand-over is requested, the cached block itself. The reference count decides the object's life,
 * and a block still held at the end is freed with it.
 */
#include "win32app/COleDataSource.h"

#include <cstring>

#include <shlobj.h>

namespace markhaul {

COleDataSource::~COleDataSource()
{
    if (m_hBlock != nullptr)
        ::GlobalFree(m_hBlock);
}

// Takes ownership of block, so the caller must not free it afterwards. The block held before is
// freed first and must therefore be a different one.
void COleDataSource::CacheGlobalData(CLIPFORMAT format, HGLOBAL block)
{
    if (m_hBlock != nullptr)
        ::GlobalFree(m_hBlock);
    m_format = FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    m_hBlock = block;
}

HRESULT COleDataSource::SetClipboard() { return ::OleSetClipboard(this); }

HRESULT COleDataSource::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
        *object = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG COleDataSource::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&m_nRefs)); }

ULONG COleDataSource::Release()
{
    // The count is kept in a local because m_nRefs no longer exists once the object has deleted
    // itself.
    const LONG refs = ::InterlockedDecrement(&m_nRefs);
    if (refs == 0)
        delete this;
    return static_cast<ULONG>(refs);
}

HRESULT COleDataSource::QueryGetData(FORMATETC* format)
{
    if (format == nullptr)
        return E_INVALIDARG;
    if (m_hBlock == nullptr || format->cfFormat != m_format.cfFormat)
        return DV_E_FORMATETC;
    // tymed is a bit mask: a caller accepting TYMED_HGLOBAL | TYMED_ISTREAM (1 | 4 = 5) passes,
    // since 5 & 1 is not zero.
    if ((format->tymed & TYMED_HGLOBAL) == 0)
        return DV_E_TYMED;
    if (format->dwAspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (format->lindex != -1)
        return DV_E_LINDEX;
    return S_OK;
}

HRESULT COleDataSource::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    if (medium == nullptr)
        return E_INVALIDARG;
    if (const HRESULT offered = QueryGetData(format); offered != S_OK)
        return offered;
    if (m_bHandOver) {
        m_bHandOver = false;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = m_hBlock;
        medium->pUnkForRelease = nullptr;
        // Ownership has moved to the receiver; a handle kept here would be freed a second time by
        // the destructor. Later requests now fail in QueryGetData.
        m_hBlock = nullptr;
        return S_OK;
    }
    // The receiver owns what it gets: a copy, so the cached block serves every later request.
    const SIZE_T size = ::GlobalSize(m_hBlock);
    const HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE, size);
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    const void* from = ::GlobalLock(m_hBlock);
    void* to = ::GlobalLock(copy);
    if (from == nullptr || to == nullptr) {
        if (from != nullptr)
            ::GlobalUnlock(m_hBlock);
        if (to != nullptr)
            ::GlobalUnlock(copy);
        ::GlobalFree(copy);
        return E_OUTOFMEMORY;
    }
    std::memcpy(to, from, size);
    ::GlobalUnlock(copy);
    ::GlobalUnlock(m_hBlock);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copy;
    // With no release object named, the receiver's ReleaseStgMedium frees the memory itself.
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT COleDataSource::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

HRESULT COleDataSource::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out)
{
    if (out == nullptr)
        return E_INVALIDARG;
    // The data does not depend on a target device, and the return value says the caller's own
    // format description already serves.
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT COleDataSource::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

HRESULT COleDataSource::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats)
{
    if (formats == nullptr)
        return E_INVALIDARG;
    *formats = nullptr;
    if (direction != DATADIR_GET)
        return E_NOTIMPL;
    // Without a block the enumeration is empty, in agreement with QueryGetData.
    return ::SHCreateStdEnumFmtEtc(m_hBlock != nullptr ? 1 : 0, &m_format, formats);
}

HRESULT COleDataSource::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) { return OLE_E_ADVISENOTSUPPORTED; }

HRESULT COleDataSource::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }

HRESULT COleDataSource::EnumDAdvise(IEnumSTATDATA**) { return OLE_E_ADVISENOTSUPPORTED; }

} // namespace markhaul
