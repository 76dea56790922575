// The allocators of the values that the driver hands to an OLE DB consumer: task memory, BSTR,
// SAFEARRAY and VARIANT. The consumer owns such a value and frees it with its own free function,
// perhaps after the last environment is gone, so they come from the C heap and not from the
// driver's counted allocator.
#include <zn8oledb.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// A BSTR is preceded by its length in bytes and followed by a UTF-16 terminator.
constexpr size_t bstrPrefix = sizeof(uint32_t);

uint32_t* prefixOf(BSTR text) { return reinterpret_cast<uint32_t*>(text) - 1; }

BSTR allocateBstr(const void* bytes, uint32_t byteLength) {
  if (byteLength > std::numeric_limits<uint32_t>::max() - bstrPrefix - sizeof(OLECHAR))
    return nullptr;
  auto* block = static_cast<uint8_t*>(std::malloc(bstrPrefix + byteLength + sizeof(OLECHAR)));
  if (!block) return nullptr;
  std::memcpy(block, &byteLength, bstrPrefix);
  uint8_t* text = block + bstrPrefix;
  if (bytes) std::memcpy(text, bytes, byteLength);
  std::memset(text + byteLength, 0, sizeof(OLECHAR));
  return reinterpret_cast<BSTR>(text);
}

// The array's header with its bounds, and its data in a block of their own.
size_t headerSize(uint32_t dimensions) {
  return offsetof(SAFEARRAY, rgsabound) + dimensions * sizeof(SAFEARRAYBOUND);
}

size_t elementSize(VARTYPE type) {
  switch (type) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH: return 8;
    case VT_DECIMAL: return sizeof(DECIMAL);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

// What the elements hold that the array's release must free.
constexpr uint16_t holdsBstrs = 0x100, holdsObjects = 0x200, holdsVariants = 0x800;

uint16_t featuresOf(VARTYPE type) {
  switch (type) {
    case VT_BSTR: return holdsBstrs;
    case VT_UNKNOWN:
    case VT_DISPATCH: return holdsObjects;
    case VT_VARIANT: return holdsVariants;
    default: return 0;
  }
}

size_t elementCount(const SAFEARRAY& array) {
  size_t count = 1;
  for (uint32_t i = 0; i < array.cDims; ++i) count *= array.rgsabound[i].cElements;
  return count;
}

void releaseElements(SAFEARRAY& array) {
  const size_t count = elementCount(array);
  for (size_t i = 0; i < count; ++i) {
    if (array.fFeatures & holdsBstrs) SysFreeString(static_cast<BSTR*>(array.pvData)[i]);
    if (array.fFeatures & holdsVariants) VariantClear(static_cast<VARIANT*>(array.pvData) + i);
    if (array.fFeatures & holdsObjects) {
      IUnknown* object = static_cast<IUnknown**>(array.pvData)[i];
      if (object) object->lpVtbl->Release(object);
    }
  }
}

}  // namespace

extern "C" {

void* CoTaskMemAlloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }
void* CoTaskMemRealloc(void* memory, size_t size) {
  return std::realloc(memory, size == 0 ? 1 : size);
}
void CoTaskMemFree(void* memory) { std::free(memory); }

BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length) {
  if (length > std::numeric_limits<uint32_t>::max() / sizeof(OLECHAR)) return nullptr;
  return allocateBstr(text, length * uint32_t(sizeof(OLECHAR)));
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  uint32_t length = 0;
  while (text[length] != 0) ++length;
  return SysAllocStringLen(text, length);
}

BSTR SysAllocStringByteLen(const char* bytes, uint32_t length) {
  return allocateBstr(bytes, length);
}

void SysFreeString(BSTR text) {
  if (text) std::free(prefixOf(text));
}

uint32_t SysStringByteLen(BSTR text) {
  if (!text) return 0;
  uint32_t length = 0;
  std::memcpy(&length, prefixOf(text), sizeof length);
  return length;
}

uint32_t SysStringLen(BSTR text) { return SysStringByteLen(text) / uint32_t(sizeof(OLECHAR)); }

SAFEARRAY* SafeArrayCreate(VARTYPE type, uint32_t dimensions, SAFEARRAYBOUND* bounds) {
  constexpr uint32_t mostDimensions = 64;
  const size_t element = elementSize(type);
  if (element == 0 || dimensions == 0 || dimensions > mostDimensions || !bounds) return nullptr;
  size_t elements = 1;
  for (uint32_t i = 0; i < dimensions; ++i) {
    const size_t count = bounds[i].cElements;
    if (count != 0 && elements > std::numeric_limits<uint32_t>::max() / count) return nullptr;
    elements *= count;
  }
  auto* array = static_cast<SAFEARRAY*>(std::calloc(1, headerSize(dimensions)));
  if (!array) return nullptr;
  array->cDims = uint16_t(dimensions);
  array->cbElements = uint32_t(element);
  array->fFeatures = featuresOf(type);
  // Bounds are kept with the last dimension first, as the layout has them.
  for (uint32_t i = 0; i < dimensions; ++i) array->rgsabound[i] = bounds[dimensions - 1 - i];
  array->pvData = std::calloc(elements == 0 ? 1 : elements, element);
  if (!array->pvData) {
    std::free(array);
    return nullptr;
  }
  return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (!array) return S_OK;
  if (array->cLocks != 0) return DISP_E_ARRAYISLOCKED;
  releaseElements(*array);
  std::free(array->pvData);
  std::free(array);
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (!array || !data) return E_INVALIDARG;
  ++array->cLocks;
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  if (array->cLocks == 0) return E_FAIL;
  --array->cLocks;
  return S_OK;
}

uint32_t SafeArrayGetDim(SAFEARRAY* array) { return array ? array->cDims : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* array, uint32_t dimension, int32_t* bound) {
  if (!array || !bound) return E_INVALIDARG;
  if (dimension < 1 || dimension > array->cDims) return DISP_E_BADINDEX;
  *bound = array->rgsabound[array->cDims - dimension].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, uint32_t dimension, int32_t* bound) {
  if (!array || !bound) return E_INVALIDARG;
  if (dimension < 1 || dimension > array->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& range = array->rgsabound[array->cDims - dimension];
  *bound = int32_t(int64_t(range.lLbound) + int64_t(range.cElements) - 1);
  return S_OK;
}

void VariantInit(VARIANT* variant) {
  if (variant) *variant = VARIANT{};
}

HRESULT VariantClear(VARIANT* variant) {
  if (!variant) return E_INVALIDARG;
  const VARTYPE type = variant->vt;
  if ((type & VT_BYREF) == 0) {
    if ((type & VT_ARRAY) != 0) {
      if (const HRESULT hr = SafeArrayDestroy(variant->value.parray); FAILED(hr)) return hr;
    } else if (type == VT_BSTR) {
      SysFreeString(variant->value.bstrVal);
    } else if ((type == VT_UNKNOWN || type == VT_DISPATCH) && variant->value.punkVal) {
      variant->value.punkVal->lpVtbl->Release(variant->value.punkVal);
    }
  }
  *variant = VARIANT{};
  return S_OK;
}

}  // extern "C"
