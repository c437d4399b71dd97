ardour {
	["type"]    = "dsp",
	name        = "Glimmerfold test signal",
	category    = "Utility",
	license     = "MIT",
	author      = "Glimmerfold",
	description = [[A known stereo burst at the start of the timeline, silence elsewhere and while stopped]]
}

-- The same formula as test_signal.h, so that the check knows every input sample.
local burstFrames = 4800

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_run (ins, outs, n_samples)
	local position = Session:transport_sample ()
	local rolling = Session:transport_rolling ()
	local left, right = {}, {}
	for i = 1, n_samples do
		local frame = position + i - 1
		if rolling and frame < burstFrames then
			left[i] = ((frame * 7919) % 2003) / 2003 - 0.5
			right[i] = ((frame * 104729) % 3001) / 3001 - 0.5
		else
			left[i] = 0
			right[i] = 0
		end
	end
	outs[1]:set_table (left, n_samples)
	outs[2]:set_table (right, n_samples)
end
