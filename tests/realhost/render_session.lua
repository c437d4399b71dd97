-- A headless session: one stereo track playing the test signal into the plug-in of the
-- format GLIMMERFOLD_PLUGIN_TYPE (Ardour's name: LXVST, LV2, VST3), the three parameters set
-- in that format's scale, one second exported to a float WAV, the session saved.
-- GLIMMERFOLD_PLUGIN_TYPE=none leaves the plug-in out: the control session, whose export
-- must be the test signal itself.
-- Settings come from the environment (run_ardour_check.sh sets them).
-- error() is what ends a luasession script with a failure; quit() would not.

local function say (...) print (...) io.stdout:flush () end
local function setting (name)
	local value = os.getenv (name)
	if not value then error ("missing setting " .. name) end
	return value
end

local folder = setting ("GLIMMERFOLD_SESSION_DIR")
local rate = tonumber (setting ("GLIMMERFOLD_RATE"))
local values = { tonumber (setting ("GLIMMERFOLD_SELECT")), tonumber (setting ("GLIMMERFOLD_RESO")), tonumber (setting ("GLIMMERFOLD_DEPTH")) }

AudioEngine:set_backend ("None (Dummy)", "", "")
if not create_session (folder, "check", rate) then error ("cannot create the session in " .. folder) end

local tracks = Session:new_audio_track (2, 2, nil, 1, "Reverb", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
if tracks:size () ~= 1 then error ("cannot add a stereo track") end
local track = tracks:front ()

local signal = ARDOUR.LuaAPI.new_plugin (Session, "Glimmerfold test signal", ARDOUR.PluginType.Lua, "")
if signal:isnil () then error ("the test signal script was not found") end
track:add_processor_by_index (signal, 0, nil, true)

local format = setting ("GLIMMERFOLD_PLUGIN_TYPE")
if format ~= "none" then
	local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Glimmerfold", ARDOUR.PluginType[format], "")
	if plugin:isnil () then error ("the host does not know the " .. format .. " plug-in: was it found?") end
	track:add_processor_by_index (plugin, 1, nil, true)

	for i = 1, 3 do
		if not ARDOUR.LuaAPI.set_processor_param (plugin, i - 1, values[i]) then error ("cannot set parameter " .. (i - 1)) end
	end
end

local export = Session:simple_export ()
export:set_name ("rendered")
export:set_folder (setting ("GLIMMERFOLD_EXPORT_DIR"))
export:set_range (0, rate)
if not export:set_preset ("5b0c6f0e-6d35-4a43-9f0e-3c1f6a7d2b11") then error ("the float export preset was not found") end
if not export:check_outputs () then error ("nothing to export") end
if not export:run_export () then error ("the export failed") end
say ("exported one second at " .. rate .. " Hz")

Session:save_state ("", false, false, false, false, false)
close_session ()
