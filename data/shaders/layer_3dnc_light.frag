// Lit meshes: the colour lit per vertex (flat faces give one colour per face).
#version 330 core

in vec4 v_color;

out vec4 fragColor;

void main()
{
    fragColor = clamp(v_color, 0.0, 1.0);
}
