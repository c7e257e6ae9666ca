// Blitter fills: the vertex colour, alpha included (blending is the caller's choice).
#version 330 core

in vec4 v_color;

out vec4 fragColor;

void main()
{
    fragColor = v_color;
}
