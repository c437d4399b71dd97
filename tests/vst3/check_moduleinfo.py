#!/usr/bin/env python3
"""Checks a bundle's Contents/Resources/moduleinfo.json as a host's parser reads it: only the
keys and flag names it knows (any other makes it refuse the whole file), every required one,
and the one class with the values the factory reports.
Usage: check_moduleinfo.py BUNDLE VERSION"""
import json
import sys

bundle, version = sys.argv[1], sys.argv[2]
with open(f"{bundle}/Contents/Resources/moduleinfo.json", encoding="utf-8") as file:
    info = json.load(file)
problems = []


def keys(what, found, required, optional=()):
    unknown = set(found) - set(required) - set(optional)
    missing = set(required) - set(found)
    if unknown:
        problems.append(f"{what}: unknown keys {sorted(unknown)}")
    if missing:
        problems.append(f"{what}: missing keys {sorted(missing)}")


def expect(what, found, wanted):
    if found != wanted:
        problems.append(f"{what} is {found!r}, expected {wanted!r}")


keys("top level", info, ["Name", "Version", "Factory Info", "Classes"], ["Compatibility"])
expect("Name", info.get("Name"), "Glimmerfold")
expect("Version", info.get("Version"), version)
factory = info.get("Factory Info", {})
keys("Factory Info", factory, ["Vendor", "URL", "E-Mail", "Flags"])
expect("Vendor", factory.get("Vendor"), "fennelcove")
flags = factory.get("Flags", {})
keys("Flags", flags, ["Unicode", "Classes Discardable", "Component Non Discardable"])
expect("Flags", flags, {"Unicode": True, "Classes Discardable": False, "Component Non Discardable": False})
classes = info.get("Classes", [])
expect("number of classes", len(classes), 1)
for entry in classes:
    keys("class", entry, ["CID", "Category", "Name", "Vendor", "Version", "SDKVersion", "Class Flags", "Cardinality"],
         ["Sub Categories", "Snapshots"])
    expect("CID", entry.get("CID"), "026682E3300791FF5118023A14318C0E")
    expect("Category", entry.get("Category"), "Audio Module Class")
    expect("class Name", entry.get("Name"), "Glimmerfold")
    expect("class Vendor", entry.get("Vendor"), "fennelcove")
    expect("class Version", entry.get("Version"), version)
    expect("Sub Categories", entry.get("Sub Categories"), ["Fx", "Reverb"])
    expect("Class Flags", entry.get("Class Flags"), 0)
    expect("Cardinality", entry.get("Cardinality"), 0x7FFFFFFF)
    if not str(entry.get("SDKVersion", "")).startswith("VST 3."):
        problems.append(f"SDKVersion {entry.get('SDKVersion')!r} names no VST 3 version")

for problem in problems:
    print(f"{bundle}: moduleinfo.json: {problem}")
sys.exit(1 if problems else 0)
