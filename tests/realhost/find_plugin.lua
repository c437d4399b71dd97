-- Whether a headless Ardour, as it starts, knows the Glimmerfold VST 2 plug-in: prints its
-- Linux VST2 path, then "found" or "not found" for the plug-in added to a new session.
-- The session folder comes from GLIMMERFOLD_SESSION_DIR (ardour_install_check.sh).

local function say (...) print (...) io.stdout:flush () end
local folder = os.getenv ("GLIMMERFOLD_SESSION_DIR")
if not folder then error ("missing setting GLIMMERFOLD_SESSION_DIR") end

say ("path: " .. ARDOUR.config ():get_plugin_path_lxvst ())
AudioEngine:set_backend ("None (Dummy)", "", "")
if not create_session (folder, "find", 48000) then error ("cannot create the session in " .. folder) end
local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Glimmerfold", ARDOUR.PluginType.LXVST, "")
say (plugin:isnil () and "not found" or "found")
close_session ()
