// Start-up check: writes the interpolated vertex colour.
#version 330 core

in vec4 v_color;

out vec4 fragColor;

void main()
{
    fragColor = v_color;
}
