/*
 * Builds the GATT description of the transfer service anew on each call and returns it by value.
 */
#include "core/transfer_service.h"

#include "core/bluetooth_config.h"

namespace corvane {

GattServiceDefinition transferServiceDefinition()
{
    GattCharacteristicDefinition transfer;
    transfer.uuid = transferId;
    // Properties tell clients which operations are offered, permissions what the attribute
    // accepts, so the two must agree.
    transfer.properties = CharacteristicProperty::Read | CharacteristicProperty::Write | CharacteristicProperty::WriteWithoutResponse;
    transfer.permissions = AttributePermission::Readable | AttributePermission::Writable;

    GattServiceDefinition service;
    service.uuid = serviceId;
    service.primary = true;
    // The list takes a copy, so transfer must be filled in before this.
    service.characteristics = {transfer};
    return service;
}

} // namespace corvane
