#!/usr/bin/python3
"""A StatusNotifierWatcher with a host, on the session bus the test made, and a
client of the items that register with it.

Prints "ready" once it owns org.kde.StatusNotifierWatcher, "item SERVICE PATH"
for each item that registers. Reads commands, one a line, from stdin:
  menu            -> "menu JSON": every entry of the item's dbusmenu, depth first,
                     as [depth, label, enabled, toggle-type, toggle-state]
  click LABEL     -> "clicked" once the entry with that label was clicked
  tooltip         -> "tooltip TITLE"
Ends when stdin closes or its bus goes away.
"""
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

WATCHER = 'org.kde.StatusNotifierWatcher'
ITEM = 'org.kde.StatusNotifierItem'
MENU = 'com.canonical.dbusmenu'
PROPERTIES = 'org.freedesktop.DBus.Properties'

# Qt reads IsStatusNotifierHostRegistered through the introspection data.
INTROSPECTION = '''<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Introspectable">
  <method name="Introspect"><arg type="s" direction="out"/></method>
 </interface>
</node>'''


def say(line):
    print(line, flush=True)


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, '/StatusNotifierWatcher')
        self.bus = bus
        self.items = []  # (bus name, object path)

    @dbus.service.method('org.freedesktop.DBus.Introspectable', out_signature='s')
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(WATCHER, in_signature='s', sender_keyword='sender')
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item names either its bus name or its object path on the caller's name.
        name, path = (sender, service) if service.startswith('/') else (service, '/StatusNotifierItem')
        self.items.append((name, path))
        self.StatusNotifierItemRegistered(name + path)
        say('item %s %s' % (name, path))

    @dbus.service.method(WATCHER, in_signature='s')
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature='s')
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.method(PROPERTIES, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPERTIES, in_signature='s', out_signature='a{sv}')
    def GetAll(self, interface):
        return {
            'RegisteredStatusNotifierItems': dbus.Array([n + p for n, p in self.items], signature='s'),
            'IsStatusNotifierHostRegistered': dbus.Boolean(True),
            'ProtocolVersion': dbus.Int32(0),
        }

    def item(self):
        name, path = self.items[-1]
        return self.bus.get_object(name, path)

    def menu(self):
        name, _ = self.items[-1]
        path = self.item().Get(ITEM, 'Menu', dbus_interface=PROPERTIES)
        return self.bus.get_object(name, path)

    def entries(self):
        _, layout = self.menu().GetLayout(0, -1, dbus.Array([], signature='s'), dbus_interface=MENU)
        found = []

        def walk(node, depth):
            identifier, properties, children = node
            if depth > 0 and properties.get('type', 'standard') != 'separator':
                found.append((int(identifier), depth, str(properties.get('label', '')), bool(properties.get('enabled', True)),
                              str(properties.get('toggle-type', '')), int(properties.get('toggle-state', -1))))
            for child in children:
                walk(child, depth + 1)

        walk(layout, 0)
        return found

    def command(self, line):
        verb, _, argument = line.strip().partition(' ')
        if verb == 'menu':
            say('menu ' + json.dumps([list(entry[1:]) for entry in self.entries()], ensure_ascii=False))
        elif verb == 'click':
            for entry in self.entries():
                if entry[2] == argument:
                    self.menu().Event(entry[0], 'clicked', dbus.Int32(0, variant_level=1), dbus.UInt32(0), dbus_interface=MENU)
                    say('clicked')
                    return
            say('no entry ' + argument)
        elif verb == 'tooltip':
            tooltip = self.item().Get(ITEM, 'ToolTip', dbus_interface=PROPERTIES)
            say('tooltip ' + str(tooltip[2]))
        else:
            say('unknown ' + verb)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    loop = GLib.MainLoop()

    def read(channel, condition):
        line = channel.readline()
        if not line:
            loop.quit()
            return False
        try:
            watcher.command(line)
        except dbus.DBusException as error:
            say('error ' + str(error))
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, read)
    # The name last: a client that finds it finds the object behind it.
    bus.request_name(WATCHER)
    say('ready')
    loop.run()


if __name__ == '__main__':
    main()
