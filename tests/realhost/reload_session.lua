-- Reopens the saved session, as a user reopening a project, and checks that the plug-in
-- came back with the values that were set (the host restores them from what it saved,
-- which formats/*.sh checks in the session file).

local function say (...) print (...) io.stdout:flush () end
local function setting (name)
	local value = os.getenv (name)
	if not value then error ("missing setting " .. name) end
	return value
end
-- The value as the plug-in stores it: rounded to a 32-bit float.
local function single (x) return string.unpack ("<f", string.pack ("<f", x)) end

local values = { tonumber (setting ("GLIMMERFOLD_SELECT")), tonumber (setting ("GLIMMERFOLD_RESO")), tonumber (setting ("GLIMMERFOLD_DEPTH")) }

AudioEngine:set_backend ("None (Dummy)", "", "")
if not load_session (setting ("GLIMMERFOLD_SESSION_DIR"), "check") then error ("cannot load the saved session") end

local track = Session:route_by_name ("Reverb")
if track:isnil () then error ("the track is gone") end
local plugin = track:nth_plugin (1)
if plugin:isnil () or plugin:name () ~= "Glimmerfold" then error ("the plug-in is not back on the track") end

for i = 1, 3 do
	local restored = ARDOUR.LuaAPI.get_processor_param (plugin, i - 1)
	if restored ~= single (values[i]) then
		error (string.format ("parameter %d came back as %.9g, set was %.9g", i - 1, restored, single (values[i])))
	end
end
say ("the three parameter values came back")
close_session ()
