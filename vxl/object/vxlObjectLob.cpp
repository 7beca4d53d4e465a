// vxlObjectLob.cpp - the locators that LOB attributes and elements hold.
#include "vxlObjectLob.h"

#include "vxlLobFile.h"

#include <cstdint>

namespace {

uint16_t lobTypeOf(uint16_t typeCode)
{
    // Codes other than CLOB and BFILE give BLOB, so this is meant for codes vxlObjectLob_is
    // accepts.
    return typeCode == VXL_TYPECODE_CLOB   ? VXL_TYPE_CLOB
           : typeCode == VXL_TYPECODE_BFILE ? VXL_TYPE_BFILE
                                            : VXL_TYPE_BLOB;
}

// The slot's own locator, made when it has none.
int slotLocator(VXLError *error, VxlInstance &owner, VxlSlot &slot, VXLLobLocator *&out)
{
    // The same descriptor type serves CLOB, BLOB and BFILE. An existing locator is reused, so its
    // address stays the same when the value changes.
    if (!slot.lob) {
        void *made = nullptr;
        if (VXLDescriptorAlloc(owner.env, &made, VXL_DTYPE_LOB, 0, nullptr) != VXL_SUCCESS)
            return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
        slot.lob = static_cast<VXLLobLocator *>(made);
        slot.lob->libraryOwned = true;
    }
    out = slot.lob;
    return VXL_SUCCESS;
}

} // namespace

bool vxlObjectLob_is(uint16_t typeCode)
{
    return typeCode == VXL_TYPECODE_CLOB || typeCode == VXL_TYPECODE_BLOB ||
           typeCode == VXL_TYPECODE_BFILE;
}

int vxlSlot_setLob(VXLError *error, VxlInstance &owner, VxlSlot &slot, const VxlValueType &type,
                   const VXLLobLocator *source)
{
    // The source is checked in full before slotLocator runs, so a refused one leaves the slot as
    // it was, without a new empty locator.
    if (!source || source->source == VxlLobSource::none)
        return vxlError_set(error, VXL_ERR_LOB_INVALID_LOCATOR);
    if (source->source == VxlLobSource::row)
        return vxlError_set(error, VXL_ERR_OBJECT_LOB_ROW);
    if (source->lobType != lobTypeOf(type.typeCode))
        return vxlError_set(error, VXL_ERR_OBJECT_LOB_TYPE, type.declared.c_str());
    // This comes after the checks, so even the slot's own locator is refused when it no longer
    // holds a value.
    if (source == slot.lob)
        return VXL_SUCCESS;
    VXLLobLocator *lob = nullptr;
    if (slotLocator(error, owner, slot, lob) != VXL_SUCCESS)
        return VXL_ERROR;
    source->assignTo(*lob);
    // The character set form follows the declared type and not the source, so it has to be set
    // after assignTo.
    lob->charsetForm = type.charsetForm;
    return VXL_SUCCESS;
}

int vxlSlot_setLobValue(VXLError *error, VxlInstance &owner, VxlSlot &slot,
                        const VxlValueType &type, std::string value)
{
    VXLLobLocator *lob = nullptr;
    if (slotLocator(error, owner, slot, lob) != VXL_SUCCESS)
        return VXL_ERROR;
    lob->lobType = lobTypeOf(type.typeCode);
    lob->charsetForm = type.charsetForm;
    // CLOB and BLOB values are taken as they are; a BFILE's bytes must first be split into
    // directory and file name.
    if (type.typeCode != VXL_TYPECODE_BFILE) {
        lob->setValue(VxlLobSource::fetched, std::move(value));
        return VXL_SUCCESS;
    }
    std::string directory, fileName;
    if (!vxlLobFile_parseStored(value.data(), value.size(), directory, fileName))
        return vxlError_set(error, VXL_ERR_LOB_ARGUMENT, "the value is no BFILE");
    lob->setValue(VxlLobSource::file, std::string());
    lob->directory = std::move(directory);
    lob->fileName = std::move(fileName);
    return VXL_SUCCESS;
}

int vxlSlot_lobStored(VXLError *error, const VxlSlot &slot, std::string &value)
{
    const VXLLobLocator *lob = slot.lob;
    // Writer skips a slot without a locator, so from there only a locator without a value ends
    // here.
    if (!lob || lob->source == VxlLobSource::none)
        return vxlError_set(error, VXL_ERR_LOB_INVALID_LOCATOR);
    // The stored form counts a value's bytes in 32 bits.
    if (lob->value.size() > UINT32_MAX)
        return vxlError_set(error, VXL_ERR_LOB_ARGUMENT, "a LOB in an object holds at most 4 GB");
    // A BFILE is stored as directory and file name, the form vxlSlot_setLobValue parses again. The
    // file's contents are not read.
    if (lob->source == VxlLobSource::file)
        value = vxlLobFile_storedForm(lob->directory, lob->fileName);
    else
        value = lob->value;
    return VXL_SUCCESS;
}
