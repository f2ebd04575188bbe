"""A stand-in udisks2 for the drive-health tests: a python-dbusmock template.

Parameters (JSON), per kernel block device name:
  {"drives": {
     "sda":     {"ata": [[id, name, value, worst, threshold, pretty, unit], ...]},
     "sdb":     {"ata_error": "SMART data not collected"},
     "nvme0n1": {"nvme": {"power_cycles": 1287, "hours": 5678}},
     "nvme1n1": {},                # udisks2 2.9: no NVMe interface at all
     "sdc":     {"hang": true}     # answers nothing, for the time bound
  }}
"""

import dbus
import dbusmock

BUS_NAME = "org.freedesktop.UDisks2"
MAIN_OBJ = "/org/freedesktop/UDisks2/Manager"
MAIN_IFACE = "org.freedesktop.UDisks2.Manager"
SYSTEM_BUS = True

BLOCK = "org.freedesktop.UDisks2.Block"
DRIVE = "org.freedesktop.UDisks2.Drive"
ATA = "org.freedesktop.UDisks2.Drive.Ata"
NVME = "org.freedesktop.UDisks2.NVMe.Controller"


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, {"Version": parameters.get("version", "2.9.4")})
    for name, drive in parameters.get("drives", {}).items():
        drive_path = "/org/freedesktop/UDisks2/drives/Stand_in_" + name
        block_path = "/org/freedesktop/UDisks2/block_devices/" + name
        mock.AddObject(block_path, BLOCK,
                       {"Drive": dbus.ObjectPath(drive_path),
                        "Device": dbus.ByteArray(("/dev/" + name + "\0").encode())}, [])
        mock.AddObject(drive_path, DRIVE, {"Model": "Stand-in " + name}, [])
        obj = dbusmock.get_object(drive_path)
        if "ata" in drive:
            rows = ", ".join(
                "(dbus.Byte(%d), %r, dbus.UInt16(0x32), %d, %d, %d, dbus.Int64(%d), %d, "
                "dbus.Dictionary({}, signature='sv'))" % tuple(a) for a in drive["ata"])
            obj.AddMethods(ATA, [("SmartGetAttributes", "a{sv}", "a(ysqiiixia{sv})",
                                  "ret = [" + rows + "]")])
        if "ata_error" in drive:
            obj.AddMethods(ATA, [("SmartGetAttributes", "a{sv}", "a(ysqiiixia{sv})",
                                  "raise dbus.exceptions.DBusException(%r, "
                                  "name='org.freedesktop.UDisks2.Error.Failed')"
                                  % drive["ata_error"])])
        if "hang" in drive:
            obj.AddMethods(ATA, [("SmartGetAttributes", "a{sv}", "a(ysqiiixia{sv})",
                                  "import time; time.sleep(5); ret = []")])
        if "nvme" in drive:
            nvme = drive["nvme"]
            obj.AddProperties(NVME, {"SmartPowerOnHours": dbus.UInt64(nvme["hours"]),
                                     "SmartTemperature": dbus.UInt16(311)})
            obj.AddMethods(NVME, [("SmartGetAttributes", "a{sv}", "a{sv}",
                                   "ret = {'power_cycles': dbus.UInt64(%d), "
                                   "'unsafe_shutdowns': dbus.UInt64(61), "
                                   "'percent_used': dbus.Byte(3)}" % nvme["power_cycles"])])
