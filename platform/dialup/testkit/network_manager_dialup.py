'''NetworkManager for the dial-up tests: python-dbusmock's own NetworkManager template, with
modem devices, and an activation that comes up (or fails, or hangs) a moment after it was
asked for, telling its state changes as NetworkManager does.

Parameters: "Activation" is "connects" (activating, then activated), "fails" (activating,
then deactivated because the login failed), "refused" (the call itself fails) or "hangs"
(activating, and nothing more).
'''

import dbus
import dbusmock
from dbusmock import MOCK_IFACE
from dbusmock.templates import networkmanager as stock
from dbusmock.templates.networkmanager import *  # noqa: F401,F403 (the stock objects and mock methods)
from gi.repository import GLib

ACTIVATING = 1
ACTIVATED = 2
DEACTIVATED = 4
REASON_NONE = 1
REASON_LOGIN_FAILED = 10


def _change_state(path, state, reason):
    if path not in dbusmock.mockobject.objects:
        return False
    active = dbusmock.get_object(path)
    active.Set(stock.ACTIVE_CONNECTION_IFACE, 'State', dbus.UInt32(state))
    active.EmitSignal(stock.ACTIVE_CONNECTION_IFACE, 'StateChanged', 'uu', [dbus.UInt32(state), dbus.UInt32(reason)])
    active.EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}as',
                      [stock.ACTIVE_CONNECTION_IFACE, {'State': dbus.UInt32(state, variant_level=1)}, []])
    return False


def dial(self, conn, dev, ap):
    outcome = self.dial_outcome
    if outcome == 'refused':
        raise dbus.exceptions.DBusException('The modem does not answer',
                                            name='org.freedesktop.NetworkManager.UnknownDevice')
    active_connections = self.Get(stock.MANAGER_IFACE, 'ActiveConnections')
    count = 0
    while dbus.ObjectPath('/org/freedesktop/NetworkManager/ActiveConnection/' + str(count)) in active_connections:
        count += 1
    devices = [dev] if str(dev) != '/' else []
    path = stock.AddActiveConnection(self, devices, conn, ap, str(count), dbus.UInt32(ACTIVATING))
    if outcome == 'connects':
        GLib.timeout_add(100, _change_state, path, ACTIVATED, REASON_NONE)
    elif outcome == 'fails':
        GLib.timeout_add(100, _change_state, path, DEACTIVATED, REASON_LOGIN_FAILED)
    return dbus.ObjectPath(path)


def load(mock, parameters):
    stock.load(mock, parameters)
    manager = dbusmock.get_object(stock.MANAGER_OBJ)
    manager.dial_outcome = parameters.get('Activation', 'connects')
    manager.dial = dial
    manager.AddMethod(stock.MANAGER_IFACE, 'ActivateConnection', 'ooo', 'o',
                      'ret = self.dial(self, args[0], args[1], args[2])')


@dbus.service.method(MOCK_IFACE, in_signature='sss', out_signature='s')
def AddModemDevice(self, device_name, iface_name, connection_path):
    '''Adds a modem device that can carry the connection `connection_path` (empty: none).

    Returns the new object path.
    '''
    path = '/org/freedesktop/NetworkManager/Devices/' + device_name
    available = [dbus.ObjectPath(connection_path)] if connection_path else []
    self.AddObject(path, stock.DEVICE_IFACE,
                   {'DeviceType': dbus.UInt32(8),
                    'State': dbus.UInt32(stock.DeviceState.DISCONNECTED),
                    'StateReason': (dbus.UInt32(stock.DeviceState.DISCONNECTED), dbus.UInt32(0)),
                    'Interface': iface_name,
                    'ActiveConnection': dbus.ObjectPath('/'),
                    'AvailableConnections': dbus.Array(available, signature='o'),
                    'AutoConnect': False,
                    'Managed': True,
                    'Driver': 'dbusmock',
                    'IpInterface': ''},
                   [])
    self.object_manager_emit_added(path)
    manager = dbusmock.get_object(stock.MANAGER_OBJ)
    devices = manager.Get(stock.MANAGER_IFACE, 'Devices')
    devices.append(dbus.ObjectPath(path))
    manager.Set(stock.MANAGER_IFACE, 'Devices', devices)
    manager.EmitSignal(stock.MANAGER_IFACE, 'DeviceAdded', 'o', [path])
    return path
